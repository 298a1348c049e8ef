#pragma once

class QWidget;

namespace velmora::detail {

/// For a navigation stack about to be destroyed: a view controller on it that its host holds
/// (pushed without a Qt parent) leaves for good and goes back to the host, parentless, instead
/// of being destroyed with the stack. Any other page is left to the stack.
void releaseHostHeldPage(QWidget* page);

} // namespace velmora::detail
