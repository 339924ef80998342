#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "shell/ui_context.h"

namespace features::stock {

// The item form: a new item (no id) or an edit of one.
class ItemFormScreen : public QWidget {
    Q_OBJECT
public:
    ItemFormScreen(const shell::ScreenContext& context, std::optional<std::int64_t> itemId, QWidget* parent = nullptr);

private:
    shell::ScreenContext m_ctx;
    std::optional<std::int64_t> m_itemId;
};

}  // namespace features::stock
