#include "gl_engine.h"

#include <bit>
#include <string_view>

#include "cpu/guest.h"
#include "host/mod/host_state.h"
#include "host/video/viewport_rescale.h"
#include "import_image.h"
#include "test_game.h"

namespace test_game {

namespace {

using guest::Address;
using guest::Machine;
using guest::Stdcall;
using guest::u32;

const ImportedLibrary kImports[] = {
    {"KERNEL32.dll", {"LoadLibraryA", "GetProcAddress"}},
    {"USER32.dll", {"RegisterClassA", "CreateWindowExA", "ShowWindow", "GetDC", "PeekMessageA"}},
    {"GDI32.dll", {"ChoosePixelFormat", "SetPixelFormat", "SwapBuffers", "SetDeviceGammaRamp", "GetDeviceGammaRamp"}},
};

constexpr Address kWndClass = 0x404000;      // WNDCLASSA, 40 bytes
constexpr Address kPixelFormat = 0x404040;   // PIXELFORMATDESCRIPTOR, 40 bytes
constexpr Address kMsg = 0x404080;           // MSG, 28 bytes
constexpr Address kQuery = 0x4040C0;         // four GLints
constexpr Address kPixels = 0x404100;        // 4 x 4 RGB pixels
constexpr Address kRamp = 0x404200;          // 768 WORDs
constexpr Address kRampBack = 0x404800;      // 768 WORDs
constexpr Address kTexts = 0x405000;

constexpr u32 kColorBufferBit = 0x4000, kExtensions = 0x1F03, kViewport = 0x0BA2, kScissorBox = 0x0C10;
constexpr u32 kScissorTest = 0x0C11, kRgb = 0x1907, kUnsignedByte = 0x1401;
constexpr u32 kTexture2d = 0x0DE1, kMinFilter = 0x2801, kLinearMipmapLinear = 0x2703;

u32 word(float value) { return std::bit_cast<u32>(value); }

class GlEngine : guest::Calls<kEngineEntry> {
 public:
  explicit GlEngine(Machine& m) : m_(m) {}

  void run() {
    GlEngineReport& report = gl_engine_report();
    report = {};
    const u32 dc = open_window();
    report.opengl_module = api("LoadLibraryA", text("opengl32"));
    const u32 create_context = proc("wglCreateContext"), make_current = proc("wglMakeCurrent");
    const u32 get_proc = proc("wglGetProcAddress"), get_string = proc("glGetString");
    const u32 clear_color = proc("glClearColor"), clear = proc("glClear"), read_pixels = proc("glReadPixels");
    const u32 get_integer = proc("glGetIntegerv"), enable = proc("glEnable");
    const u32 gen_textures = proc("glGenTextures"), bind_texture = proc("glBindTexture");
    const u32 tex_parameter = proc("glTexParameteri");
    report.context = gl(create_context, dc);
    gl(make_current, dc, report.context);
    const u32 viewport = gl(get_proc, text("glViewport")), scissor = gl(get_proc, text("glScissor"));
    if (viewport == 0) report.missing += " glViewport";
    if (scissor == 0) report.missing += " glScissor";

    const Address extensions = gl(get_string, kExtensions);
    for (Address at = extensions; extensions != 0 && m_.u8(at) != 0; ++at) ++report.extension_text_length;

    for (u32 i = 0; i < 768; ++i) m_.set_u16(kRamp + 2 * i, static_cast<std::uint16_t>((i % 256) * 200));
    api("SetDeviceGammaRamp", dc, kRamp);
    api("GetDeviceGammaRamp", dc, kRampBack);
    report.gamma_read_back = true;
    for (u32 i = 0; i < 768; ++i) report.gamma_read_back &= m_.u16(kRampBack + 2 * i) == m_.u16(kRamp + 2 * i);

    // Two mipmapped textures: the anisotropy level is chosen at the first.
    gl(gen_textures, 1, kQuery);
    for (int i = 0; i < 2; ++i) {
      gl(bind_texture, kTexture2d, m_.u32(kQuery));
      gl(tex_parameter, kTexture2d, kMinFilter, kLinearMipmapLinear);
    }

    // The menu frame.
    gl(viewport, 320, 240, 640, 480);
    gl(get_integer, kViewport, kQuery);
    for (u32 i = 0; i < 4; ++i) report.viewport[i] = static_cast<std::int32_t>(m_.u32(kQuery + 4 * i));
    gl(enable, kScissorTest);
    gl(scissor, 330, 250, 100, 50);
    gl(get_integer, kScissorBox, kQuery);
    for (u32 i = 0; i < 4; ++i) report.scissor_box[i] = static_cast<std::int32_t>(m_.u32(kQuery + 4 * i));
    gl(scissor, 320, 240, 640, 480);
    gl(clear_color, word(0.25f), word(0.5f), word(0.75f), word(1.0f));
    gl(clear, kColorBufferBit);
    gl(read_pixels, 0, 0, 4, 4, kRgb, kUnsignedByte, kPixels);
    for (u32 i = 0; i < 3; ++i) report.corner_pixel[i] = m_.u8(kPixels + i);
    api("SwapBuffers", dc);
    report.menu_after_menu_frame = host::video::menu_screen_shown();
    api("PeekMessageA", kMsg, 0, 0, 0, 1);

    // The 3D frame.
    gl(viewport, 0, 0, 1280, 960);
    gl(clear, kColorBufferBit);
    api("SwapBuffers", dc);
    report.menu_after_3d_frame = host::video::menu_screen_shown();
    api("PeekMessageA", kMsg, 0, 0, 0, 1);

    report.presented_frames = host::host_of(m_).presented_frames;
    report.finished = true;
  }

 private:
  template <class... Args>
  u32 api(std::string_view function, const Args&... args) {
    return call_slot<Stdcall>(m_, import_slot(kImports, function), static_cast<u32>(args)...);
  }
  template <class... Args>
  u32 gl(u32 function, const Args&... args) {
    return call_address<Stdcall>(m_, function, static_cast<u32>(args)...);
  }
  u32 proc(const char* name) {
    const u32 address = api("GetProcAddress", gl_engine_report().opengl_module, text(name));
    if (address == 0) gl_engine_report().missing += std::string(" ") + name;
    return address;
  }

  Address text(std::string_view s) {
    const Address at = next_text_;
    for (char c : s) m_.set_u8(next_text_++, static_cast<std::uint8_t>(c));
    m_.set_u8(next_text_++, 0);
    return at;
  }

  u32 open_window() {
    m_.set_u32(kWndClass + 4, kGlWindowProc);
    m_.set_u32(kWndClass + 36, text("ZyraWindow"));
    api("RegisterClassA", kWndClass);
    const u32 hwnd =
        api("CreateWindowExA", 0, text("ZyraWindow"), text("Zyrander"), 0x10000000, 0, 0, 1280, 960, 0, 0, 0x400000, 0);
    api("ShowWindow", hwnd, 1);
    const u32 dc = api("GetDC", hwnd);
    m_.set_u16(kPixelFormat, 40);
    m_.set_u16(kPixelFormat + 2, 1);
    const u32 format = api("ChoosePixelFormat", dc, kPixelFormat);
    api("SetPixelFormat", dc, format, kPixelFormat);
    return dc;
  }

  Machine& m_;
  Address next_text_ = kTexts;
};

}  // namespace

GlEngineReport& gl_engine_report() {
  static GlEngineReport report;
  return report;
}

std::vector<std::uint8_t> gl_engine_image() { return image_with_imports(kImports); }

// Their own namespace: the tour engine has its entry at the same address.
namespace gl_engine {
GUEST_STDCALL(0x401000, gl_main, void, ()) { GlEngine(m).run(); }
GUEST_STDCALL(0x401100, gl_window_procedure, u32, (u32, u32, u32, u32)) { return 0; }
}  // namespace gl_engine

void gl_entry(cpu::MachineState& m) { gl_engine::guest_0x401000(m); }
void gl_window_proc(cpu::MachineState& m) { gl_engine::guest_0x401100(m); }

}  // namespace test_game
