// Import resolution and binding. The game's modules call system functions
// through their import slots; at start every slot gets either the address
// of another guest module's export or an import thunk (0xF0000000 + i) that
// the dispatcher turns into a call of entry i of the import table.
//
// What the runtime implements is declared, per library, as plain tables:
//
//   constexpr host::ImportFunction kAdvapi32[] = {
//       {"RegCloseKey", host::stdcall_import<reg_close_key>},
//       {"GetUserNameA", host::stdcall_import<get_user_name_a>},
//   };
//   host::ImportLibrary advapi32_library() { return {"advapi32.dll", {kAdvapi32}}; }
//
// and the game run builds one ImportResolver from the list of every
// library's description. A library may list several sources, asked in
// order (a table, then a matcher function for names computed elsewhere);
// the same DLL may also appear in several descriptions, whose sources are
// then asked in list order. The resolver keeps views of the names, so the
// tables and DLL names are static (literals).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "cpu/guest.h"
#include "cpu/machine_state.h"
#include "host/mod/host_state.h"

namespace host {

using ImportImplementation = cpu::ImportImplementation;

// One line of a library table: the function name, exactly as imported
// (case counts), and its implementation.
struct ImportFunction {
  std::string_view name;
  ImportImplementation implementation;
};

// A matcher for names a table cannot list (answers nullptr for none).
using ImportMatcher = ImportImplementation (*)(std::string_view name);

// One source of a library: a table or a matcher.
struct ImportSource {
  ImportSource(std::span<const ImportFunction> table) : table(table) {}  // NOLINT: implicit on purpose
  template <std::size_t N>
  ImportSource(const ImportFunction (&table)[N]) : table(table) {}  // NOLINT
  ImportSource(ImportMatcher matcher) : matcher(matcher) {}              // NOLINT
  std::span<const ImportFunction> table;
  ImportMatcher matcher = nullptr;
};

struct ImportLibrary {
  std::string_view dll;  // lower case, e.g. "kernel32.dll"
  std::vector<ImportSource> sources;
};

// The per-DLL name matchers, built once from the library descriptions.
class ImportResolver {
 public:
  ImportResolver() = default;
  explicit ImportResolver(std::span<const ImportLibrary> libraries);
  ImportResolver(std::initializer_list<ImportLibrary> libraries)
      : ImportResolver(std::span<const ImportLibrary>(libraries.begin(), libraries.size())) {}

  // The implementation of `function` in `dll`, or nullptr. DLL names are
  // whole lower-case names; function names compare exactly, with case. An
  // import by ordinal is asked as "#" and the ordinal in decimal.
  ImportImplementation resolve(std::string_view dll, std::string_view function) const;

 private:
  // A run of tables merged into one map, or one matcher.
  using Stage = std::variant<std::unordered_map<std::string_view, ImportImplementation>, ImportMatcher>;
  std::unordered_map<std::string_view, std::vector<Stage>> libraries_;
};

// Appends an import-table entry and returns its thunk address.
cpu::GuestAddress add_thunk(cpu::MachineState& m, std::string name, ImportImplementation implementation);

// An import of a module, as the image's import directory lists it.
struct ModuleImport {
  std::string dll;                  // lower case
  std::optional<std::string> name;  // none: imported by ordinal
  std::uint32_t slot = 0;           // guest address of the import slot
  std::uint16_t ordinal = 0;        // for imports by ordinal; 0 otherwise
};

// What binding needs of a loaded module.
struct BindModule {
  std::string name;  // lower-case file name
  std::vector<ModuleImport> imports;
  std::vector<ModuleExport> exports;
};

// "kernel32.dll!GetTickCount", or "comctl32.dll!#17" for an ordinal.
std::string import_name_text(const ModuleImport& import);

// Fills every import slot of every module (in load order), once per run.
void bind_imports(cpu::MachineState& m, std::span<const BindModule> modules, const ImportResolver& resolver);

// "<modules> modules loaded, <functions> functions, <imports> imports for the runtime"
std::string binding_summary(std::size_t modules, std::size_t functions, std::size_t imports);

// The names of the entries without implementation, in table order, one
// per line with no line feed after the last.
std::string unbound_import_names(const cpu::MachineState& m);

// After binding: prints the summary line and, when RECOMP_IMPORTS names a
// file, writes the unbound names there (a failed write is ignored).
void report_binding(const cpu::MachineState& m, std::size_t modules, std::size_t functions);

// ---------------------------------------------------------------------------
// Implementation helpers. Every implementation follows the stdcall import
// convention: arguments at esp+4, esp+8, ...; result in eax; it removes the
// return address and its arguments itself.

// An implementation that only sets eax to `Result` and removes `Args`
// argument words.
template <std::uint32_t Result, unsigned Args>
void fixed_stub(cpu::MachineState& m) {
  m.eax = Result;
  m.esp += 4 + 4 * Args;
}

namespace detail {
template <auto F, class Signature>
struct StdcallImport;
template <auto F, class R, class... Params>
struct StdcallImport<F, R (*)(cpu::MachineState&, Params...)> {
  static void run(cpu::MachineState& m) {
    static_assert(((sizeof(Params) <= 4) && ...), "import arguments are 32-bit words");
    auto call = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return F(m, guest::detail::read_param<guest::Stdcall, I, Params...>(m)...);
    };
    if constexpr (std::is_void_v<R>) {
      call(std::index_sequence_for<Params...>{});
    } else {
      guest::detail::set_result(m, call(std::index_sequence_for<Params...>{}));
    }
    m.esp += 4 + 4 * static_cast<std::uint32_t>(sizeof...(Params));
  }
};
}  // namespace detail

// An implementation from a typed function `R f(MachineState&, u32 a, ...)`:
// the arguments are read from the guest stack in declaration order, the
// result goes to eax and the pop count follows from the parameter list.
template <auto F>
void stdcall_import(cpu::MachineState& m) {
  detail::StdcallImport<F, decltype(F)>::run(m);
}

}  // namespace host
