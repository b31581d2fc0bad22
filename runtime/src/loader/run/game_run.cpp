#include "loader/run/game_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cpu/dispatch.h"
#include "host/audio/audio_output.h"
#include "host/audio/audio_state.h"
#include "host/audio/miles_interface.h"
#include "host/glide/glide_frame.h"
#include "host/glide_gl/glide_gl_install.h"
#include "host/crt/crt_services.h"
#include "host/directdraw/directdraw.h"
#include "host/hotkeys/gamepad.h"
#include "host/launcher/patch_choice_store.h"
#include "host/mod/host_state.h"
#include "host/opengl/gl_discovery.h"
#include "host/registry/registry.h"
#include "host/script/runner/script_runner.h"
#include "host/script/script_state.h"
#include "host/timers/timers.h"
#include "loader/game_modules.h"
#include "loader/run_log.h"
#include "loader/trace_config.h"
#include "sys/fatal.h"
#include "sys/guest_memory.h"
#include "sys/platform.h"

namespace loader {

namespace {

// The guest's thread information block, at fs_base.
void write_thread_block(cpu::MachineState& m) {
  const cpu::GuestAddress block = cpu::kThreadBlockAddress;
  m.set_u32(block + 0x00, 0xFFFFFFFFu);  // end of the exception handler chain
  m.set_u32(block + 0x04, kGuestStackBase);
  m.set_u32(block + 0x08, kGuestStackLimit);
  m.set_u32(block + 0x18, block);
}

std::vector<host::ModuleExport> module_exports(const pe::PeImage& image) {
  std::vector<host::ModuleExport> exports;
  exports.reserve(image.exports.size());
  for (const pe::ImageExport& e : image.exports) exports.push_back({e.name, e.address, e.ordinal});
  return exports;
}

std::vector<host::BindModule> bind_modules(const std::vector<pe::LoadedModule>& modules) {
  std::vector<host::BindModule> bind;
  bind.reserve(modules.size());
  for (const pe::LoadedModule& module : modules) {
    host::BindModule b{module.name, {}, module_exports(module.image)};
    b.imports.reserve(module.image.imports.size());
    for (const pe::ImageImport& i : module.image.imports)
      b.imports.push_back({i.dll, i.name, i.slot, i.ordinal});
    bind.push_back(std::move(b));
  }
  return bind;
}

void fill_host_from_table(HostState& host, const GameTable& game, std::string command_text) {
  host.game_title = std::string(game.title);
  host.command_text = std::move(command_text);
  host.window_icon.assign(game.window_icon.begin(), game.window_icon.end());
  host.cd_audio_sources.clear();
  for (const CdAudioSource& source : game.cd_audio_table)
    host.cd_audio_sources.push_back({std::string(source.path), source.address, source.expected});
  host.disc_fallback = std::string(game.short_name);
}

std::vector<host::RegistrySeed> registry_seeds(const GameTable& game) {
  std::vector<host::RegistrySeed> seeds;
  for (const RegistrySeed& seed : game.registry_seeds)
    seeds.push_back({std::string(seed.path), std::string(seed.value)});
  return seeds;
}

void record_modules(HostState& host, const cpu::MachineState& m,
                    const std::vector<pe::LoadedModule>& modules) {
  for (const pe::LoadedModule& module : modules) {
    const pe::PeImage& image = module.image;
    host::GuestModule guest;
    guest.name = module.name;
    guest.exports = module_exports(image);
    guest.base = image.base;
    guest.entry_point = image.entry;
    guest.image_size = static_cast<std::uint32_t>(image.bytes.size());
    if (image.is_dll) {
      // As it stands now: relocated and with its import slots bound.
      const std::uint8_t* mapped = m.ptr(image.base);
      guest.pristine_image.emplace(mapped, mapped + image.bytes.size());
    }
    guest.attached = !image.is_dll;
    host.modules.push_back(std::move(guest));
  }
}

void run_startup_library_entries(cpu::MachineState& m, HostState& host) {
  for (std::string_view name : kStartupLibraries) {
    const auto module = std::find_if(host.modules.begin(), host.modules.end(),
                                     [&](const host::GuestModule& g) { return g.name == name; });
    if (module == host.modules.end() || module->attached) continue;
    module->attached = true;
    if (module->entry_point == 0) continue;
    const std::uint32_t base = module->base, entry = module->entry_point;
    m.push32(0);     // reserved
    m.push32(1);     // process attach
    m.push32(base);  // instance handle
    m.push32(0);     // return address
    cpu::dispatch(m, entry);  // `module` may not outlive a guest call
  }
}

}  // namespace

void run_game(const GameTable& game, std::filesystem::path game_folder, std::vector<bool> guest_flags,
              std::vector<std::uint64_t> choice_indexes, std::string command_text) {
  if (game.module_files.empty()) sys::fatal_error("the game table names no module files");
  const std::vector<pe::LoadedModule> modules = load_game_modules(game.module_files, game_folder);

  sys::GuestMemory memory;  // released last, after everything that points into it

  auto m = std::make_unique<cpu::MachineState>();
  m->dispatch_map = cpu::build_dispatch_map(game.dispatch_table);

  const host::HostAreaStarter starters[] = {host::start_script_area, host::start_audio_area,
                                             host::start_directdraw_area};
  std::unique_ptr<HostState> host = host::new_host_state(game_folder, starters);
  host->log_line = write_log_line;
  host->pump_steps.run_script = host::run_script;
  host::script_of(*host).take_audio_figures = host::take_audio_figures;  // the script's audio step
  host::script_of(*host).take_glide_figures = host::take_glide_figures;  // and its frame-rate step
  host->patch_choice_store = host::save_patch_choice;
  host->pump_steps.mix_audio = host::mix_audio;
  host->pump_steps.run_due_timers = host::run_timers_if_due;
  host->read_gamepad = host::gamepad_reading;  // the joystick functions read the pad through it
  host->before_exit = host::flush_guest_streams;
  host::opengl::install_opengl_names(*host);
  host::miles::install_miles_names(*host);
  host::install_directdraw_pictures(*host);
  host::install_glide_gl(host->log_line);  // Glide draws on the graphics card where the window has OpenGL

  const TraceSettings trace = trace_settings(sys::environment("RECOMP_TRACE"));

  m->mem_base = memory.base();
  m->host = host.get();
  apply_trace_settings(*m, trace);

  // The guest modules' C runtime, ready before any guest code runs.
  auto crt_services = std::make_unique<host::CrtServices>(*m);
  auto crt_runtime = std::make_unique<crt::Runtime>(*crt_services);
  m->crt_runtime = crt_runtime.get();

  consume_script_head(*m, host::script_of(*host).tokens, modules);

  for (const pe::LoadedModule& module : modules)
    std::memcpy(m->ptr(module.image.base), module.image.bytes.data(), module.image.bytes.size());

  const std::vector<host::ImportLibrary> libraries = runtime_import_libraries();
  host::bind_imports(*m, bind_modules(modules), host::ImportResolver(libraries));

  for (std::size_t i = 0; i < game.guest_flags.size() && i < guest_flags.size(); ++i) {
    if (guest_flags[i]) m->set_u32(game.guest_flags[i].address, 1);
  }

  write_thread_block(*m);

  host::report_binding(*m, modules.size(), game.dispatch_table.count);

  fill_host_from_table(*host, game, std::move(command_text));
  host->registry.emplace(host::load_registry(game_folder, registry_seeds(game)));

  host->patch_choices.clear();
  for (std::size_t i = 0; i < game.patch_options.size() && i < choice_indexes.size(); ++i)
    host->patch_choices.emplace_back(std::string(game.patch_options[i].key), choice_indexes[i]);

  record_modules(*host, *m, modules);

  run_startup_library_entries(*m, *host);

  m->push32(0);  // the entry point's return address
  cpu::dispatch(*m, modules.front().image.entry);

  std::fputs("the game's entry point returned\n", stdout);
  std::fflush(stdout);
  m->crt_runtime = nullptr;
  crt_runtime.reset();
  crt_services.reset();
  m.reset();
  host.reset();
}

}  // namespace loader
