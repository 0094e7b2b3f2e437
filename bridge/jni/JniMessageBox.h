#pragma once

#include "engine/base/MessageBox.h"

namespace AppBase::jni {

// The engine's message box on the phone: the host activity's static
// showMessageBox(title, message), looked up like the host methods. A host without it leaves the
// message unshown (logged as a failed lookup).
engine::MessageBox& phoneMessageBox();

}  // namespace AppBase::jni
