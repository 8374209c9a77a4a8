// SPDX-License-Identifier: MIT
// quor_probe_: the media runtime probe.
#include "c_interface/boundary.h"
#include "c_interface/quor_c.h"
#include "system/media_probe.h"

extern "C" {

int quor_probe_supports_wma(void) {
    return quor::c_interface::Guarded(0, [] { return Quor_SupportsWMA(); });
}

}  // extern "C"
