// Event argument specifications, the event listings and trace line, and
// the documentation of events and classes.
#include <array>

#include "shared/classes/classes.h"
#include "shared/crt/strings.h"

namespace classes {

using GE = GameEvent;
using AS = ArgumentSpec;
using CR = ClassRecord;

namespace {

// Prints a finished text as it is, never as a format.
const Literal kPlainText("%s");

i32 cvar(const Machine& m, Address word) { return m.i32(m.u32(word) + 32); }

template <class... Words>
Ptr place(Machine& m, const StackBuffer& values, Words... words) {
  u32 i = 0;
  ((m.set_u32(values + 4 * i++, u32(words))), ...);
  return values;
}

template <class... Words>
void doc_print(Machine& m, const Profile& p, Ptr file, Address format, Words... words) {
  const StackBuffer values(m, 4 * sizeof...(Words) + 4);
  event_doc_printf(m, p, file, format, place(m, values, words...));
}

void doc_print_doubles(Machine& m, const Profile& p, Ptr file, Address format, double a, double b) {
  const StackBuffer values(m, 16);
  m.set_f64(values, a);
  m.set_f64(values + 8, b);
  event_doc_printf(m, p, file, format, values);
}

template <class... Words>
void class_print(Machine& m, const Profile& p, Ptr file, Address format, Words... words) {
  const StackBuffer values(m, 4 * sizeof...(Words) + 4);
  class_doc_printf(m, p, file, format, place(m, values, words...));
}

// A local shared string, released when the scope ends normally.
class LocalString {
 public:
  LocalString(Machine& m, const Profile& p, Ptr text) : m_(m), p_(p), slot_(m, 4) {
    string_construct_from_text(m, p, slot_, text);
  }
  ~LocalString() { string_destroy(m_, p_, slot_); }
  Ptr address() const { return slot_.address(); }
  Ptr chars() const { return string_chars(m_, slot_); }

 private:
  Machine& m_;
  const Profile& p_;
  StackBuffer slot_;
};

// The flag column: the template with "*", "C" and "%" for bit values 1, 2
// and 8, placed through the string's writable character access.
void fill_flag_column(Machine& m, const Profile& p, Address caller, Ptr column, u32 flags) {
  const auto put = [&](i32 k, u8 c) {
    m.set_u8(call_at<Thiscall>(m, caller, p.sv.string_char_at.target(m), column, k), c);
  };
  i32 k = 0;
  if (flags & 1) {
    put(k, '*');
    k = 1;
  }
  if (flags & 2) put(k++, 'C');
  if (flags & 8) put(k, '%');
}

bool prefix_matches(Machine& m, const Profile& p, Address caller, Ptr name, Ptr prefix, u32 length) {
  return prefix == 0 || call_service<i32>(m, p.sv.string_icompare_n, caller, name, prefix, i32(length)) == 0;
}

Ptr open_file(Machine& m, const Profile& p, Address caller, Ptr name) {
  return call_runtime<Ptr>(m, p.sv.fopen, caller, name, p.tx.doc_file_mode);
}

// Grows a local list of shared strings by the list's own rule.
void string_list_push(Machine& m, const Profile& p, Address caller, Ptr list, Ptr text) {
  const Address grow = p.sv.string_list_grow.target(m);
  if (get(m, list, List::data) == 0) call_at<Thiscall, void>(m, caller, grow, list, i32(10));
  if (get(m, list, List::count) == get(m, list, List::capacity))
    call_at<Thiscall, void>(m, caller, grow, list, 2 * get(m, list, List::capacity));
  const i32 count = get(m, list, List::count);
  string_assign_text(m, p, get(m, list, List::data) + 4 * u32(count), text);
  set(m, list, List::count, count + 1);
}

// A count-prefixed block of `count` default specifications.
Ptr new_spec_block(Machine& m, const Profile& p, Address caller, i32 count) {
  const u64 bytes = u64(u32(count)) * AS::size + 4;
  if (bytes > 0x7fffffffu) return 0;
  const Ptr block = heap_new(m, p, caller, u32(bytes));
  if (block == 0) return 0;
  m.set_u32(block, u32(count));
  call_at<Stdcall, void>(m, caller, p.sv.vector_constructor, block + 4, AS::size, u32(count), p.at.spec_construct,
                         p.at.spec_destroy);
  return block + 4;
}

}  // namespace

// ---------------------------------------------------------------------------
// Argument specifications

Ptr spec_construct(Machine& m, const Profile& p, Ptr spec) {
  typed_object_construct(m, p, spec);
  set(m, spec, TypedObject::vtable, p.vt.argument_spec);
  set(m, spec, AS::kind, 3);
  string_construct_empty(m, p, AS::name.at(spec));
  set(m, spec, AS::optional, 0);
  return spec;
}

void spec_destroy(Machine& m, const Profile& p, Ptr spec) {
  string_destroy(m, p, AS::name.at(spec));
  typed_object_destroy(m, p, spec);
}

Ptr spec_delete(Machine& m, const Profile& p, Ptr spec, u32 flags) {
  const Address self = p.at.spec_delete;
  if (flags & 2) {
    const Ptr block = spec - 4;
    call_at<Stdcall, void>(m, self, p.sv.vector_destructor, spec, AS::size, m.u32(block), p.at.spec_destroy);
    if (flags & 1) heap_delete(m, p, self, block);
    return block;
  }
  spec_destroy(m, p, spec);
  if (flags & 1) operator_delete(m, p, spec);
  return spec;
}

Ptr spec_assign(Machine& m, const Profile& p, Ptr spec, Ptr source) {
  set(m, spec, TypedObject::safe_pointers, get(m, source, TypedObject::safe_pointers));
  set(m, spec, AS::kind, get(m, source, AS::kind));
  string_assign_shared(m, p, AS::name.at(spec), AS::name.at(source));
  for (u32 at = AS::lower.offset; at < AS::size; at += 4) m.set_u32(spec + at, m.u32(source + at));
  return spec;
}

void spec_list_append(Machine& m, const Profile& p, Ptr list, Ptr source) {
  if (get(m, list, List::data) == 0) spec_list_set_capacity(m, p, list, 10);
  if (get(m, list, List::count) == get(m, list, List::capacity))
    spec_list_set_capacity(m, p, list, 2 * get(m, list, List::capacity));
  const Ptr data = get(m, list, List::data);
  if (data == 0) return;
  const i32 count = get(m, list, List::count);
  spec_assign(m, p, data + AS::size * u32(count), source);
  set(m, list, List::count, count + 1);
}

void spec_list_set_capacity(Machine& m, const Profile& p, Ptr list, i32 n) {
  const Address self = p.at.spec_list_set_capacity;
  const Ptr old = get(m, list, List::data);
  if (n <= 0) {
    if (old != 0) delete_virtual(m, self, old, 3);
    set(m, list, List::data, 0u);
    set(m, list, List::count, 0);
    return;
  }
  const i32 count = get(m, list, List::count);
  const i32 capacity = std::max(n, count);
  set(m, list, List::capacity, capacity);
  const Ptr data = new_spec_block(m, p, self, capacity);
  for (i32 i = 0; data != 0 && old != 0 && i < count; ++i)
    spec_assign(m, p, data + AS::size * u32(i), old + AS::size * u32(i));
  set(m, list, List::data, data);
  if (old != 0) delete_virtual(m, self, old, 3);
}

void string_list_destroy(Machine& m, const Profile& p, Ptr list) {
  const Address self = p.at.string_list_destroy;
  const Ptr data = get(m, list, List::data);
  if (data != 0) {
    call_at<Stdcall, void>(m, self, p.sv.vector_destructor, data, 4u, m.u32(data - 4), p.at.string_destroy);
    heap_delete(m, p, self, data - 4);
  }
  for (u32 i = 0; i < List::size; i += 4) m.set_u32(list + i, 0);
}

void event_build_argument_list(Machine& m, const Profile& p, Ptr definition) {
  const Address self = p.at.event_build_argument_list;
  const Ptr format = get(m, definition, GE::argument_format);
  const Ptr name_text = get(m, definition, GE::argument_names);
  if (format == 0 || name_text == 0) return;

  const LocalString bracket(m, p, 0), letter(m, p, 0);
  const StackBuffer spec(m, AS::size);
  spec_construct(m, p, spec);
  const StackBuffer names(m, List::size);
  for (u32 i = 0; i < List::size; i += 4) m.set_u32(names + i, 0);

  // The names, split at the delimiters; longer name texts are cut at 255.
  {
    const StackBuffer copy(m, 256);
    crt::write_text(m, copy, crt::read_text(m, name_text, 255), true);
    for (Ptr token = call_runtime<Ptr>(m, p.sv.strtok, self, copy.address(), p.tx.name_delimiters); token != 0;
         token = call_runtime<Ptr>(m, p.sv.strtok, self, Ptr(0), p.tx.name_delimiters))
      string_list_push(m, p, self, names, token);
  }
  const i32 name_count = get(m, names, List::count);

  const Ptr list = heap_new(m, p, self, List::size);
  for (u32 i = 0; i < List::size; i += 4) m.set_u32(list + i, 0);
  set(m, definition, GE::specifications, list);
  if (name_count >= 1) spec_list_set_capacity(m, p, list, name_count);

  Ptr at = format;
  u32 left = crt::text_length(m, format);
  i32 index = 0;
  while (left > 0) {
    string_assign_text(m, p, bracket.address(), p.tx.empty);
    string_assign_text(m, p, letter.address(), p.tx.empty);
    string_add_char(m, p, letter.address(), m.u8(at));
    ++at;
    --left;
    while (left > 0 && m.u8(at) == '[') {
      u8 c;
      do {
        c = m.u8(at);
        string_add_char(m, p, bracket.address(), c);
        ++at;
        --left;
      } while (left > 0 && c != ']');
    }
    if (index >= name_count) {
      const StackBuffer values(m, 4);
      event_print_message(m, p, definition, p.tx.extra_format_entry,
                          place(m, values, get(m, definition, GE::name)));
    } else {
      list_element(m, p, self, names, index + 1);  // the list's own index check
      spec_setup(m, p, spec, get(m, definition, GE::name),
                 string_chars(m, get(m, names, List::data) + 4 * u32(index)), letter.chars(), bracket.chars());
      spec_list_append(m, p, list, spec);
    }
    ++index;
  }
  if (index < name_count) {
    const StackBuffer values(m, 4);
    event_print_message(m, p, definition, p.tx.missing_format_entries, place(m, values, get(m, definition, GE::name)));
  }
  string_list_destroy(m, p, names);
  spec_destroy(m, p, spec);
}

void event_free_argument_list(Machine& m, const Profile& p, Ptr definition) {
  if (get(m, definition, GE::argument_format) == 0 || get(m, definition, GE::argument_names) == 0) return;
  const Ptr list = get(m, definition, GE::specifications);
  if (list == 0) return;
  const Ptr data = get(m, list, List::data);
  if (data != 0) delete_virtual(m, p.at.event_free_argument_list, data, 3);
  for (u32 i = 0; i < List::size; i += 4) m.set_u32(list + i, 0);
  heap_delete(m, p, p.at.event_free_argument_list, list);
  set(m, definition, GE::specifications, 0u);
}

void spec_setup(Machine& m, const Profile& p, Ptr spec, Ptr event_name, Ptr name, Ptr type, Ptr range) {
  const Address self = p.at.spec_setup;
  string_assign_text(m, p, AS::name.at(spec), name);
  const u8 letter = type != 0 ? m.u8(type) : 0;
  set(m, spec, AS::optional, crt::is_upper(letter));
  for (u32 c = 0; c < 3; ++c) {
    set(m, spec, AS::lower, 0.0f, c);
    set(m, spec, AS::no_lower, 0x01010101u, c);
    set(m, spec, AS::upper, 0.0f, c);
    set(m, spec, AS::no_upper, 0x01010101u, c);
  }
  if (range != 0 && m.u8(range) != 0) {
    const StackBuffer group(m, 256);
    const auto number = [&](Ptr text) { return to_f32(call_runtime<double>(m, p.sv.atof, self, text)); };
    Ptr at = range;
    // Three components; further groups are ignored.
    for (u32 c = 0; c < 3; ++c) {
      const Ptr open = call_runtime<Ptr>(m, p.sv.strchr, self, at, i32('['));
      if (open == 0) break;
      const Ptr close = call_runtime<Ptr>(m, p.sv.strchr, self, open, i32(']'));
      if (close == 0) {
        print_with(m, p.sv.print, self, p.tx.unclosed_range, string_chars(m, AS::name.at(spec)), event_name);
        break;
      }
      const u32 length = std::min<u32>(close - open - 1, 255);  // a longer group is cut
      for (u32 i = 0; i < length; ++i) m.set_u8(group + i, m.u8(open + 1 + i));
      m.set_u8(group + length, 0);
      at = close;
      const Ptr comma = call_runtime<Ptr>(m, p.sv.strchr, self, group.address(), i32(','));
      if (comma == 0) {
        set(m, spec, AS::lower, number(group), c);
        set(m, spec, AS::no_lower, 0u, c);
      } else if (comma == group.address()) {
        set(m, spec, AS::upper, number(comma + 1), c);
        set(m, spec, AS::no_upper, 0u, c);
      } else {
        m.set_u8(comma, 0);
        set(m, spec, AS::lower, number(group), c);
        set(m, spec, AS::no_lower, 0u, c);
        if (m.u8(comma + 1) != 0) {
          set(m, spec, AS::upper, number(comma + 1), c);
          set(m, spec, AS::no_upper, 0u, c);
        }
      }
    }
  }
  // The image's table gives each letter from b to v one of seven cases.
  static constexpr i32 kKindOfCase[6] = {5, 1, 3, 4, 0, 2};
  const i32 lower = crt::lower_case(letter);
  if (lower >= 'b' && lower <= 'v') {
    const u8 which = m.u8(p.g.spec_letter_cases + u32(lower - 'b'));
    if (which < 6) set(m, spec, AS::kind, kKindOfCase[which]);
  }
}

void spec_print_range(Machine& m, const Profile& p, Ptr spec, Ptr file) {
  const i32 kind = get(m, spec, AS::kind);
  const u32 components = kind == 1 ? 3 : 1;
  const bool doubles = kind == 4;
  for (u32 c = 0; c < components; ++c) {
    const bool low = get(m, spec, AS::no_lower, c) == 0, high = get(m, spec, AS::no_upper, c) == 0;
    const double lo = get(m, spec, AS::lower, c), hi = get(m, spec, AS::upper, c);
    if (kind == 0) {
      if (low) doc_print(m, p, file, p.tx.range_text_low, ftol(lo));
    } else if (low && high) {
      if (doubles) doc_print_doubles(m, p, file, p.tx.range_double_both, lo, hi);
      else doc_print(m, p, file, p.tx.range_int_both, ftol(lo), ftol(hi));
    } else if (low) {
      if (doubles) doc_print_doubles(m, p, file, p.tx.range_double_low, lo, 0.0);
      else doc_print(m, p, file, p.tx.range_int_low, ftol(lo));
    } else if (high) {
      if (doubles) doc_print_doubles(m, p, file, p.tx.range_double_high, hi, 0.0);
      else doc_print(m, p, file, p.tx.range_int_high, ftol(hi));
    }
  }
}

void spec_print(Machine& m, const Profile& p, Ptr spec, Ptr file) {
  const bool optional = get(m, spec, AS::optional) != 0;
  if (optional) doc_print(m, p, file, p.tx.optional_open);
  const i32 kind = get(m, spec, AS::kind);
  if (kind >= 0 && kind <= 5) doc_print(m, p, file, p.tx.kind_names[kind]);
  doc_print(m, p, file, p.tx.argument_name_format, string_chars(m, AS::name.at(spec)));
  spec_print_range(m, p, spec, file);
  if (optional) doc_print(m, p, file, p.tx.optional_close);
}

void event_doc_printf(Machine& m, const Profile& p, Ptr file, Ptr format, Ptr values) {
  const Address self = p.at.event_doc_printf;
  const StackBuffer buffer(m, 1024);
  format_bounded(m, p, self, buffer, 1024, format, values);
  if (file != 0) {
    call_runtime<i32>(m, p.sv.fprintf, self, file, kPlainText.address(), buffer.address());
  } else {
    print_with(m, p.sv.print, self, kPlainText.address(), buffer.address());
  }
}

// ---------------------------------------------------------------------------
// Listings and the trace line

void event_list_registered(Machine& m, const Profile& p, Ptr prefix) {
  const Address self = p.at.event_list_registered;
  const Ptr names = m.u32(p.g.name_list);
  if (names == 0) {
    print_with(m, p.sv.print, self, p.tx.no_registry);
    return;
  }
  if (m.u32(p.g.unsorted) != 0) event_registry_sort(m, p);
  const u32 length = prefix != 0 ? crt::text_length(m, prefix) : 0;
  i32 matched = 0, hidden = 0;
  const i32 total = get(m, m.u32(p.g.sorted_list), List::count);
  for (i32 i = 1; i <= total; ++i) {
    const i32 number = i32(list_element(m, p, self, m.u32(p.g.sorted_list), i));
    const Ptr string = list_element(m, p, self, m.u32(p.g.name_list), number);
    const Ptr chars = string_chars(m, string);
    const Ptr name = chars != 0 ? chars : p.tx.empty;
    const u32 flags = list_element(m, p, self, m.u32(p.g.flag_list), number);
    if (flags & 4) {
      ++hidden;
      continue;
    }
    if (!prefix_matches(m, p, self, name, prefix, length)) continue;
    ++matched;
    const LocalString column(m, p, p.tx.flag_template);
    fill_flag_column(m, p, self, column.address(), flags);
    print_with(m, p.sv.print, self, p.tx.registered_line, number, column.chars(), name);
  }
  print_with(m, p.sv.print, self, p.tx.count_line, matched, total - hidden);
  if (cvar(m, p.g.cvar_developer) != 0 && hidden != 0) print_with(m, p.sv.print, self, p.tx.hidden_line, hidden);
}

void event_print_trace(Machine& m, const Profile& p, Ptr event) {
  const Address self = p.at.event_print_trace;
  const Service& format = p.sv.string_format_rotating;
  const LocalString line(m, p, call_service<Ptr>(m, format, self, p.tx.trace_head, double(get(m, event, GE::time)),
                                                 get(m, event, GE::post_tag)));
  const u32 source_kind = (get(m, event, GE::flags) >> 2) & 3;
  string_append_text(m, p, line.address(), source_kind == 1 ? p.tx.source_kind_one : p.tx.source_kind_other);
  {
    const StackBuffer name(m, 4);
    event_name_string(m, p, event, name);
    string_append_string(m, p, line.address(), name);
    string_destroy(m, p, name);
  }
  const Ptr arguments = get(m, event, GE::arguments);
  const i32 count = arguments != 0 ? get(m, arguments, List::count) : 0;
  for (i32 i = 1; i <= count; ++i) {
    const Ptr text = value_get_text(m, p, array_at(m, p, arguments, i));
    string_append_text(m, p, line.address(), call_service<Ptr>(m, format, self, p.tx.trace_argument, text));
  }
  string_append_text(m, p, line.address(), p.tx.line_end);
  const Service& out = cvar(m, p.g.cvar_trace) == 2 ? p.sv.print_debugger : p.sv.print;
  print_with(m, out, self, kPlainText.address(), line.chars());
}

void event_list_pending(Machine& m, const Profile& p, Ptr prefix) {
  const Address self = p.at.event_list_pending;
  const u32 length = prefix != 0 ? crt::text_length(m, prefix) : 0;
  i32 count = 0;
  const Ptr s = m.u32(p.g.pending_queue);
  for (Ptr event = get(m, s, GE::next); event != s; event = get(m, event, GE::next)) {
    if (prefix != 0) {
      const StackBuffer name(m, 4);
      event_name_string(m, p, event, name);
      const bool match = prefix_matches(m, p, self, string_chars(m, name), prefix, length);
      string_destroy(m, p, name);
      if (!match) continue;
    }
    ++count;
    event_print_trace(m, p, event);
  }
  print_with(m, p.sv.print, self, p.tx.pending_count_line, count, p.sv.event_time(m));
}

// ---------------------------------------------------------------------------
// Event documentation

void event_print_documentation_entry(Machine& m, const Profile& p, Ptr definition, Ptr file, i32 html) {
  const Address self = p.at.event_print_documentation_entry;
  const Ptr name = get(m, definition, GE::name);
  if (html != 0) {
    doc_print(m, p, file, p.tx.doc_header_html, name);
  } else {
    // The column shows the letters of the post tag's low byte, which a
    // definition never sets, so it keeps the template.
    const LocalString column(m, p, p.tx.flag_template);
    fill_flag_column(m, p, self, column.address(), m.u8(GE::post_tag.at(definition)));
    const Ptr text = column.chars();
    doc_print(m, p, file, m.u8(text) == ' ' ? p.tx.doc_header_blank : p.tx.doc_header, text, name);
  }
  const Ptr list = get(m, definition, GE::specifications);
  if (list != 0) {
    doc_print(m, p, file, html != 0 ? p.tx.args_open_html : p.tx.args_open);
    for (i32 i = 1;; ++i) {
      const Ptr current = get(m, definition, GE::specifications);
      if (current == 0 || i > get(m, current, List::count)) break;
      spec_print(m, p, get(m, current, List::data) + AS::size * u32(i - 1), file);
      if (i < get(m, current, List::count)) doc_print(m, p, file, p.tx.args_separator);
    }
    doc_print(m, p, file, html != 0 ? p.tx.args_close_html : p.tx.args_close);
  } else {
    doc_print(m, p, file, html != 0 ? p.tx.no_args_html : p.tx.line_end);
  }
  const Ptr documentation = get(m, definition, GE::documentation);
  if (documentation == 0) return;
  const StackBuffer expanded(m, 1024);
  u32 used = 0;
  const std::string text = crt::read_text(m, documentation);
  for (char c : text) {
    const char* piece = c != '\n' ? nullptr : html != 0 ? "<BR>\n" : "\n\t\t";
    const std::string add = piece != nullptr ? std::string(piece) : std::string(1, c);
    if (used + add.size() > 1023) break;  // the rest does not fit
    for (char a : add) m.set_u8(expanded + used++, u8(a));
  }
  m.set_u8(expanded + used, 0);
  doc_print(m, p, file, html != 0 ? p.tx.doc_body_html : p.tx.doc_body, expanded.address());
}

void event_print_definition_documentation(Machine& m, const Profile& p, Ptr definition, Ptr file, i32 html) {
  const Ptr name = get(m, definition, GE::name);
  if ((m.u8(GE::flags.at(definition)) & 0x40) != 0 || (name != 0 && m.u8(name) == '_')) return;
  event_print_documentation_entry(m, p, definition, file, html);
}

void event_print_documentation(Machine& m, const Profile& p, Ptr prefix, i32 to_file) {
  const Address self = p.at.event_print_documentation;
  if (m.u32(p.g.documented_list) == 0) {
    print_with(m, p.sv.print, self, p.tx.no_registry);
    return;
  }
  const StackBuffer file_name(m, 4);
  m.set_u32(file_name, 0);
  Ptr file = 0;
  if (to_file != 0) {
    if (prefix != 0 && m.u8(prefix) != 0) {
      const LocalString start(m, p, prefix);
      string_concat_text(m, p, file_name, start.address(), p.tx.doc_file_suffix);
    } else {
      string_construct_from_text(m, p, file_name, p.tx.doc_default_file);
    }
    file = open_file(m, p, self, string_chars(m, file_name));
    if (file == 0) {
      string_destroy(m, p, file_name);
      return;
    }
  }
  const u32 length = prefix != 0 ? crt::text_length(m, prefix) : 0;
  i32 printed = 0, hidden = 0;
  const i32 total = get(m, m.u32(p.g.documented_list), List::count);
  doc_print(m, p, file, p.tx.doc_banner_a);
  doc_print(m, p, file, p.tx.doc_banner_b);
  for (i32 i = 1; i <= total; ++i) {
    const Ptr definition = list_element(m, p, self, m.u32(p.g.documented_list), i);
    const u32 flags = (get(m, definition, GE::flags) >> 4) & 0x1ff;
    const StackBuffer name(m, 4);
    event_name_string(m, p, definition, name);
    if (flags & 4) {
      ++hidden;
    } else if (prefix_matches(m, p, self, string_chars(m, name), prefix, length)) {
      ++printed;
      event_print_documentation_entry(m, p, definition, file, 0);
    }
    string_destroy(m, p, name);
  }
  doc_print(m, p, file, p.tx.count_line, printed, total - hidden);
  if (cvar(m, p.g.cvar_developer) != 0 && hidden != 0) doc_print(m, p, file, p.tx.hidden_line, hidden);
  if (file != 0) {
    print_with(m, p.sv.print, self, p.tx.doc_file_written, string_chars(m, file_name));
    call_runtime<i32>(m, p.sv.fclose, self, file);
  }
  string_destroy(m, p, file_name);
}

// ---------------------------------------------------------------------------
// Class listings

void class_doc_printf(Machine& m, const Profile& p, Ptr file, Ptr format, Ptr values) {
  const Address self = p.at.class_doc_printf;
  const StackBuffer buffer(m, 1024);
  format_bounded(m, p, self, buffer, 1024, format, values);
  if (file != 0) {
    call_runtime<i32>(m, p.sv.fprintf, self, file, kPlainText.address(), buffer.address());
  } else {
    print_with(m, p.sv.print_developer, self, kPlainText.address(), buffer.address());
  }
}

void class_print_ancestry(Machine& m, const Profile& p, Ptr name) {
  Ptr record = class_find_by_name(m, p, name);
  if (record == 0) {
    print_with(m, p.sv.print_developer, p.at.class_print_ancestry, p.tx.unknown_class, name);
    return;
  }
  for (; record != 0; record = get(m, record, CR::super)) class_print(m, p, 0, p.tx.class_line, get(m, record, CR::name));
}

namespace {

// A zero-filled heap array of `count` elements of `size` bytes.
Ptr zeroed(Machine& m, const Profile& p, Address caller, i32 count, u32 size) {
  const u32 bytes = u32(std::max(count, 0)) * size;
  const Ptr block = heap_new(m, p, caller, bytes);
  for (u32 i = 0; i < bytes; ++i) m.set_u8(block + i, 0);
  return block;
}

}  // namespace

void class_print_event_listing(Machine& m, const Profile& p, Ptr name, i32 to_file) {
  const Address self = p.at.class_print_event_listing;
  const Ptr record = class_find_by_name(m, p, name);
  if (record == 0) {
    print_with(m, p.sv.print_developer, self, p.tx.unknown_class, name);
    return;
  }
  const StackBuffer file_name(m, 4);
  m.set_u32(file_name, 0);
  Ptr file = 0;
  if (to_file != 0) {
    const LocalString start(m, p, name);
    string_concat_text(m, p, file_name, start.address(), p.tx.doc_file_suffix);
    file = open_file(m, p, self, string_chars(m, file_name));
    if (file == 0) {
      string_destroy(m, p, file_name);
      return;
    }
  }
  const i32 n = event_count(m, p);
  const Ptr definitions = zeroed(m, p, self, n, 4), seen = zeroed(m, p, self, n, 4), levels = zeroed(m, p, self, n, 1);
  std::array<Ptr, 64> names{};
  i32 deepest = -1;
  for (Ptr c = record; c != 0 && deepest < 63; c = get(m, c, CR::super)) {
    ++deepest;
    const Ptr class_name = get(m, c, CR::name);
    names[std::size_t(deepest)] = class_name != 0 ? class_name : p.tx.empty;
    const Ptr table = get(m, c, CR::responses);
    if (table == 0) continue;
    for (Ptr e = table; get(m, e, ResponseEntry::definition) != 0; e += ResponseEntry::size) {
      const Ptr definition = get(m, e, ResponseEntry::definition);
      const i32 k = m.i32(definition + 8);
      if (k < 0 || k >= n || m.u32(seen + 4 * u32(k)) != 0) continue;
      m.set_u32(seen + 4 * u32(k), 1);
      if (get(m, e, ResponseEntry::handler) != 0) {
        m.set_u32(definitions + 4 * u32(k), definition);
        m.set_u8(levels + u32(k), u8(deepest));
      }
    }
  }
  class_print(m, p, file, p.tx.listing_rule);
  class_print(m, p, file, p.tx.listing_rule);
  class_print(m, p, file, p.tx.listing_title, name);
  class_print(m, p, file, p.tx.listing_rule);
  class_print(m, p, file, p.tx.listing_gap);
  for (i32 level = deepest; level >= 0; --level) {
    class_print(m, p, file, p.tx.listing_level_rule);
    class_print(m, p, file, p.tx.listing_level_title, names[std::size_t(level)]);
    class_print(m, p, file, p.tx.listing_gap);
    for (i32 i = 1; i < n; ++i) {
      const i32 k = event_number_in_name_order(m, p, i);
      if (k < 0 || k >= n) continue;
      const Ptr definition = m.u32(definitions + 4 * u32(k));
      if (definition != 0 && m.u8(levels + u32(k)) == level)
        event_print_definition_documentation(m, p, definition, file, 0);
    }
  }
  if (file != 0) {
    print_with(m, p.sv.print_developer, self, p.tx.listing_file_written, string_chars(m, file_name));
    call_runtime<i32>(m, p.sv.fclose, self, file);
  }
  heap_delete(m, p, self, definitions);
  heap_delete(m, p, self, seen);
  heap_delete(m, p, self, levels);
  string_destroy(m, p, file_name);
}

void class_document_class(Machine& m, const Profile& p, Ptr file, Ptr name) {
  const Address self = p.at.class_document_class;
  const Ptr record = class_find_by_name(m, p, name);
  if (record == 0) return;
  const i32 n = event_count(m, p);
  const Ptr definitions = zeroed(m, p, self, n, 4);
  const Ptr table = get(m, record, CR::responses);
  for (Ptr e = table; e != 0 && get(m, e, ResponseEntry::definition) != 0; e += ResponseEntry::size) {
    const Ptr definition = get(m, e, ResponseEntry::definition);
    const i32 k = m.i32(definition + 8);
    if (get(m, e, ResponseEntry::handler) != 0 && k >= 0 && k < n) m.set_u32(definitions + 4 * u32(k), definition);
  }
  const Ptr own = get(m, record, CR::name), id = get(m, record, CR::id);
  class_print(m, p, file, p.tx.line_end);
  if (id != 0 && m.u8(id) != 0) class_print(m, p, file, p.tx.class_doc_header_id, own, own, id);
  else class_print(m, p, file, p.tx.class_doc_header, own, own);
  for (Ptr a = get(m, record, CR::super); a != 0; a = get(m, a, CR::super))
    class_print(m, p, file, p.tx.class_doc_ancestor, get(m, a, CR::name), get(m, a, CR::name));
  class_print(m, p, file, p.tx.class_doc_header_end);
  m.set_i32(p.g.class_doc_class_count, m.i32(p.g.class_doc_class_count) + 1);
  class_print(m, p, file, p.tx.class_doc_events_begin);
  for (i32 i = 1; i < n; ++i) {
    const i32 k = event_number_in_name_order(m, p, i);
    if (k < 0 || k >= n) continue;
    const Ptr definition = m.u32(definitions + 4 * u32(k));
    if (definition == 0) continue;
    event_print_definition_documentation(m, p, definition, file, 1);
    m.set_i32(p.g.class_doc_event_count, m.i32(p.g.class_doc_event_count) + 1);
  }
  class_print(m, p, file, p.tx.class_doc_events_end);
  heap_delete(m, p, self, definitions);
}

}  // namespace classes
