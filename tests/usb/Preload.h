// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace zat::usbtest {

// Starts this program again under umockdev's preload unless it already runs under it; returns
// only in the program that runs under it (or after a failed start, with a message).
bool RunUnderPreload(char** argv);

}  // namespace zat::usbtest
