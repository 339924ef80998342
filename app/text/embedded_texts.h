#pragma once

#include <span>

#include "app/core/embedded_file.h"

// The text files as compiled in, one generated source per language; each
// file is named by its namespace.
namespace app::text::embedded {

using File = app::EmbeddedFile;

std::span<const File> filesEn();
std::span<const File> filesHi();
std::span<const File> filesHinglish();
std::span<const File> filesMr();
std::span<const File> filesGu();
std::span<const File> filesBn();
std::span<const File> filesTe();
std::span<const File> filesTa();
std::span<const File> filesKn();
std::span<const File> filesMl();
std::span<const File> filesOr();
std::span<const File> filesPa();

}  // namespace app::text::embedded
