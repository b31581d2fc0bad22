// A fixture for the renderer's back end and window code: the front-end
// fixture's recording OpenGL driver, plus recording stand-ins for any guest
// address (neighbours, import slots, wgl entries), all in one trace.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/renderer/backend/gl_backend.h"
#include "engine/tests/renderer/render_front_fixture.h"

namespace engine::testing {

struct StandInCall {
  std::string name;
  std::vector<u32> words;  // the stack arguments
};

class GlBackendFixture : public RenderFrontFixture {
 protected:
  GlBackendFixture();

 public:
  // A stand-in at `address` that records its calls under `name` with
  // `arguments` stack words, removes them when `callee_pops`, and answers
  // `answer` (or what `behaviour` returns when it is set).
  using Behaviour = std::function<u32(Machine&, const std::vector<u32>&)>;
  void stand_in(Address address, const std::string& name, u32 arguments, bool callee_pops, u32 answer = 0,
                Behaviour behaviour = nullptr);
  // The same, with the stand-in's address kept in the word `slot` (an
  // import slot or a call pointer).
  void stand_in_slot(Address slot, const std::string& name, u32 arguments, u32 answer = 0,
                     Behaviour behaviour = nullptr, bool callee_pops = true);
  // A cdecl service of the renderer's service table.
  void stand_in_service(u32 service, const std::string& name, u32 arguments, u32 answer = 0,
                        Behaviour behaviour = nullptr);
  void set_answer(const std::string& name, u32 answer);

  // Every OpenGL driver call and stand-in call in order, by name.
  std::vector<std::string> trace() const;
  // The same with arguments: driver calls with their words (floats where
  // the function takes them), stand-in calls with their stack words.
  std::vector<std::string> described_trace() const;
  // Stand-in calls of `name`, in order.
  std::vector<std::vector<u32>> calls_of(const std::string& name) const;
  void clear_trace();

  // The blend jump tables of the engine image, as the real image holds them.
  void plant_blend_tables();
  // The state cache's console variables and entry points.
  void plant_multitexture(bool present);

  struct Slot {
    std::string name;
    u32 arguments = 0;
    bool callee_pops = false;
    u32 answer = 0;
    Behaviour behaviour;
  };
  std::vector<Slot> slots;
  struct Event {
    u32 driver_calls_before;
    u32 slot;
    std::vector<u32> words;
  };
  std::vector<Event> events;
  u32 trace_start_ = 0;  // driver calls before the last clear

  static GlBackendFixture* backend;
};

}  // namespace engine::testing
