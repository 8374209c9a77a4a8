// SPDX-License-Identifier: MIT
// quor: the library's public interface. A host includes this header only.
#pragma once

#include "internet/download_failure.h"
#include "internet/internet_access.h"
#include "internet/internet_download.h"
#include "log/log.h"
#include "module/quor_version.h"
#include "platform/export.h"
#include "platform/host.h"
#include "riff/four_cc.h"
#include "riff/riff.h"
#include "streams/error_codes.h"
#include "streams/file_obj.h"
#include "streams/mem_obj.h"
#include "streams/ref_obj.h"
#include "system/media_probe.h"
#include "system/path_strings.h"
#include "system/reg_key.h"
