// The settings of the service the fuzz targets drive: a key pair, a region, a workspace
// and two runs to act on from the first input.
#pragma once

#include "service/service_options.h"

inline service::Options FuzzServiceOptions() {
  service::Options options;
  options.access_key_id = "AKFUZZ";
  options.access_key_secret = "fuzz-secret";
  options.region = "r1";
  options.workspace_id = "ws";
  options.preload_runs = 2;
  return options;
}
