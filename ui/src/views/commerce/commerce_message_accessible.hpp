#pragma once

namespace velmora::detail {

/// Makes every commerce view an element for assistive technology with one child element per
/// line it paints, read as the line's texts. Idempotent; the commerce view calls it.
void installCommerceAccessibility();

} // namespace velmora::detail
