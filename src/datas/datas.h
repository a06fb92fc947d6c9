// Every record the client exchanges with the job service, all engines at once. Code that
// needs only some of them includes their own headers; this one is for what needs them all.
#pragma once

#include "datas/common.h"
#include "datas/flink.h"
#include "datas/logs.h"
#include "datas/ray.h"
#include "datas/spark.h"
#include "datas/sync_jobs.h"
#include "datas/volumes.h"
#include "datas/workspace.h"
