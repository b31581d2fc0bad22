// The automation script's steps as the runner takes them: arguments read
// by the number rules, waits, guest memory anywhere in the 32-bit space.
// Input: the script text. Each poll the clock moves a day, so every wait
// is over by the next poll.
#include <cstdint>
#include <string>

#include "cpu/machine_state.h"
#include "host/mod/clock.h"
#include "host/mod/host_state.h"
#include "host/script/runner/script_runner.h"
#include "host/script/script_numbers.h"
#include "host/script/script_state.h"
#include "support/fuzz_support.h"

namespace {

// A number the rules accept reads back as its digits without "+" and
// leading zeros.
void check_whole_number(std::string_view token) {
  const std::string_view text = token.substr(token.find(':') + 1);
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (const std::uint32_t decimal = host::decimal_number(text); decimal != 0)
    fuzz::check(std::to_string(decimal) == digits, "a decimal number that doesn't read back");
  if (const std::uint32_t hex = host::hex_number(text); hex != 0) {
    char printed[16];
    std::snprintf(printed, sizeof printed, "%x", hex);
    std::string lower(digits);
    for (char& c : lower)
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    fuzz::check(printed == lower, "a hexadecimal number that doesn't read back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string text = input.rest();

  cpu::MachineState m;
  m.mem_base = fuzz::guest_memory();
  std::unique_ptr<::HostState> host = host::new_host_state(fuzz::temporary_folder());
  const auto clock = std::make_shared<host::ManualClock>();
  host::use_clock(*host, clock);
  m.host = host.get();
  host->script.emplace(host::parse_script_text(text, (fuzz::temporary_folder() / "shots").string()));

  for (const std::string& token : host->script->tokens) check_whole_number(token);

  std::size_t left = host->script->tokens.size();
  for (int poll = 0; poll < 64 && left > 0; ++poll) {
    const std::optional<std::uint32_t> status = host::run_script_steps(m);
    const std::size_t now_left = host->script->tokens.size();
    fuzz::check(now_left <= left, "steps came back");
    if (status) {
      fuzz::check(*status == 0 || *status == 3, "an exit status other than 0 and 3");
      break;
    }
    left = now_left;
    clock->advance_ns(86'400'000'000'000ull);
  }
  return 0;
}
