#pragma once

// The colours of the windows the scene opens through Qt's widgets (the file
// dialogs on a desktop without dialogs of its own): they follow the dark or
// light scheme the operator chose, as the scene's own pages do.

#include <QPalette>

namespace WidgetScheme {

// The palette of the scheme: the style's own for the light one.
QPalette palette(bool dark);

// Gives the running application that palette; does nothing without a
// widget application.
void apply(bool dark);

} // namespace WidgetScheme
