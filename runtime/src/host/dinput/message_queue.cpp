#include "host/dinput/message_queue.h"

#include "host/dinput/dinput.h"
#include "host/mod/clock.h"
#include "sys/platform.h"

namespace host {

void post_guest_message(::HostState& host, GuestMessage message) {
  dinput_feed_message(dinput_of(host), message.message, message.wparam, input_now_ns(host));
  host.message_queue.push_back(message);
}

std::uint64_t input_now_ns(const ::HostState& host) { return host.clock->monotonic_ns(); }

}  // namespace host
