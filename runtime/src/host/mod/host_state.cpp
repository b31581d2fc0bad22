#include "host/mod/host_state.h"

#include "sys/fatal.h"

namespace host {

std::unique_ptr<::HostState> new_host_state(const std::filesystem::path& game_folder,
                                            std::span<const HostAreaStarter> starters) {
  // Large record: made once on the heap, referenced from the MachineState.
  auto host = std::make_unique<::HostState>();
  host->game_folder = game_folder;
  use_clock(*host, system_clock());
  for (HostAreaStarter start : starters) start(*host);
  return host;
}

std::uint32_t new_handle(::HostState& host) {
  host.next_handle += 4;
  return host.next_handle;
}

std::optional<std::uint64_t> patch_choice(const ::HostState& host, std::string_view key) {
  for (const auto& [k, choice] : host.patch_choices)
    if (k == key) return choice;
  return std::nullopt;
}

bool patch_option_on(const ::HostState& host, std::string_view key) {
  return patch_choice(host, key) != 0u;
}

void set_patch_choice_for_run(::HostState& host, std::string_view key, std::uint64_t choice) {
  for (auto& [k, c] : host.patch_choices) {
    if (k == key) {
      c = choice;
      return;
    }
  }
  host.patch_choices.emplace_back(std::string(key), choice);
}

void set_patch_choice(::HostState& host, std::string_view key, std::uint64_t choice) {
  set_patch_choice_for_run(host, key, choice);
  if (host.patch_choice_store) host.patch_choice_store(host, key, choice);
}

void log_line(const ::HostState& host, std::string_view line) {
  if (host.log_line) host.log_line(line);
}

::HostState& host_of(cpu::MachineState& m) {
  if (m.host == nullptr) sys::fatal_error("an import ran on a machine without host state");
  return *m.host;
}

const ::HostState& host_of(const cpu::MachineState& m) { return host_of(const_cast<cpu::MachineState&>(m)); }

}  // namespace host
