#include "features/stock/item_form_screen.h"

namespace features::stock {

ItemFormScreen::ItemFormScreen(const shell::ScreenContext& context, std::optional<std::int64_t> itemId, QWidget* parent)
    : QWidget(parent), m_ctx(context), m_itemId(itemId) {
    setObjectName("itemForm");
}

}  // namespace features::stock
