// SPDX-License-Identifier: Apache-2.0
#pragma once
// Keeping a window on its screen: the size its texts need, no larger than the screen's available
// area, and its frame inside that area. Windows call it when first shown and after every change
// of language (a translation can make a window much wider).
#include <QWidget>

namespace zat {

// A fixed-size window (minimum == maximum) is fixed again at its new size; any other window is
// resized. A window larger than the screen gets the whole available area (its scroll area, if
// it has one, does the rest).
void FitOnScreen(QWidget& window);
// The same once the window manager has put its frame around the window (Qt learns the frame's
// size only then), trying every 100 ms; after the last try without a frame, fits without one.
void FitOnScreenWhenFramed(QWidget& window, int triesLeft = 20);

}  // namespace zat
