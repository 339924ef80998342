/*
 * Fetches a text by key from the "purchase" group of the UI context, filling in args.
 */
#include "features/purchase/purchase_ui.h"

namespace features::purchase {

QString purchaseText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args) {
    return ui.text("purchase", key, args);
}

}  // namespace features::purchase
