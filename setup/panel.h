// Setup's pages draw with the workbench's page toolkit: the colours by role,
// the frame, the panel, the double boxes, text at a place or centred.
#pragma once

#include "common/screen/page.h"

namespace qdsetup {

using enum qd::Colour;
using qd::ClearPanel;
using qd::DrawDoubleBox;
using qd::DrawFrame;
using qd::PrintAt;
using qd::PrintCentred;

}  // namespace qdsetup
