#pragma once

#include "engine/crt/crt.h"
#include "engine/dispatch_table.h"
#include "shared/testing/crt_fixture.h"

namespace engine {

class EngineCrt : public crt::testing::CrtFixture {
 protected:
  EngineCrt() : CrtFixture(engine::dispatch_table()) {}
};

}  // namespace engine
