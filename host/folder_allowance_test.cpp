/*
 * Walks FolderAllowance through a refused relative path, a folder not yet chosen, a refused root,
 * and then containment checks for nested, new, sibling-prefix and ".."-escaping paths.
 */
#include "host/folder_allowance.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace host {
namespace {

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(FolderAllowance, OnlyChosenAbsoluteFoldersBelowARoot) {
    tarlo::test::TempDir dir;
    const auto usb = dir.path() / "usb";
    const auto usb2 = dir.path() / "usb2";
    std::filesystem::create_directories(usb / "backups");
    std::filesystem::create_directories(usb2);
    FolderAllowance allowance;

    EXPECT_EQ(errorOf([&] { allowance.allow("usb"); }), "folder must be an absolute path");
    EXPECT_NE(errorOf([&] { allowance.allow(usb.string()); }), "");  // not chosen in a dialog
    allowance.noteChosen("/");
    EXPECT_NE(errorOf([&] { allowance.allow("/"); }), "");  // never a root

    // Chosen with a trailing separator, the folder is still expected to match the plain form given
    // to allow.
    allowance.noteChosen(usb.string() + "/");
    EXPECT_EQ(errorOf([&] { allowance.allow(usb.string()); }), "");
    allowance.allow(usb.string());  // twice is harmless

    EXPECT_TRUE(allowance.isAllowed((usb / "backups" / "a.db").string()));
    // The file does not exist yet; its nearest existing parent is canonicalized and the rest
    // appended.
    EXPECT_TRUE(allowance.isAllowed((usb / "new-file.db").string()));
    EXPECT_FALSE(allowance.isAllowed((usb2 / "a.db").string()));  // a prefix, not a parent
    // The ".." step resolves to usb2, which lies outside usb.
    EXPECT_FALSE(allowance.isAllowed((usb / ".." / "usb2" / "a.db").string()));
    EXPECT_FALSE(allowance.isAllowed("backups/a.db"));
}

}  // namespace
}  // namespace host
