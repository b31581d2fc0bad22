#include "cpu/guest.h"

#include <vector>

#include "sys/fatal.h"

namespace guest {

namespace detail {
std::vector<Address>& active_escapes() {
  thread_local std::vector<Address> records;
  return records;
}
}  // namespace detail

Address import_thunk(const Machine& m, const char* name) {
  for (std::size_t i = 0; i < m.imports.size(); ++i)
    if (m.imports[i].name == name) return cpu::kImportThunkBase + static_cast<Address>(i);
  sys::fatal_error(std::string("the runtime has no import named ") + name);
}

namespace {
struct LiteralPool {
  std::vector<const Literal*> literals;
  Address next = kLiteralPoolBase;
};
LiteralPool& pool() {
  static LiteralPool p;
  return p;
}
}  // namespace

Literal::Literal(const char* text) : text_(text) {
  LiteralPool& p = pool();
  address_ = p.next;
  const std::size_t length = std::strlen(text) + 1;
  if (p.next + length > kLiteralPoolEnd) sys::fatal_error("the guest literal pool is full");
  p.next += static_cast<Address>((length + 3) & ~std::size_t{3});
  p.literals.push_back(this);
}

void write_literals(Machine& m) {
  for (const Literal* literal : pool().literals)
    std::memcpy(m.ptr(literal->address()), literal->text(), std::strlen(literal->text()) + 1);
}

}  // namespace guest
