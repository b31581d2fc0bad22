#include "host/glide_gl/glide_gl_install.h"

#include "host/glide_gl/glide_gl_backend.h"
#include "host/glide_gl/glide_gl_draw.h"

namespace host {

namespace {

std::optional<PixelView> read_picture(GlideGlBackend& backend, std::uint64_t index) {
  return glide_gl::gl_read_picture(backend, index);
}

const GlideCardOperations kOperations = {
    glide_gl::gl_create_backend,       glide_gl::gl_draw_queue,         glide_gl::gl_clear_buffers,
    glide_gl::gl_read_lfb,             glide_gl::gl_draw_lfb,           glide_gl::gl_compose_background,
    glide_gl::gl_copy_composed,        glide_gl::gl_save_cursor_area,               glide_gl::gl_evict_unused_textures,
    glide_gl::gl_take_frame_stats,     glide_gl::gl_buffer_texture,     read_picture,
};

}  // namespace

const GlideCardOperations& glide_gl_operations() { return kOperations; }

void install_glide_gl(LogLine log) {
  glide_gl::set_anisotropy_log(log);
  install_glide_card_operations(&kOperations);
}

}  // namespace host
