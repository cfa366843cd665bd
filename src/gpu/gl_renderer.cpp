// OpenGL 3.3 core renderer of the toolkit's draw data.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <imgui.h>

#include <vector>

#include "gpu/gpu.hpp"

namespace ke::gpu {
namespace {

// Maps pixel positions to clip space through the scale and translate uniforms that draw sets each
// frame.
const char *kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_color;
uniform vec2 scale;
uniform vec2 translate;
out vec4 frag_color;
out vec2 frag_uv;
void main() {
  // Premultiplied colours; a fully transparent anti-aliasing fringe adds no light.
  frag_color = in_color.a == 0.0 ? vec4(0.0) : in_color;
  frag_uv = in_uv;
  gl_Position = vec4(in_pos * scale + translate, 0.0, 1.0);
}
)";

// Textures are premultiplied at creation, so multiplying by the premultiplied vertex colour
// matches the GL_ONE, GL_ONE_MINUS_SRC_ALPHA blend set in draw.
const char *kFragmentShader = R"(#version 330 core
in vec4 frag_color;
in vec2 frag_uv;
uniform sampler2D tex;
out vec4 out_color;
void main() { out_color = frag_color * texture(tex, frag_uv); }
)";

// The Texture pointer handed out by create_texture is always a GlTexture, which draw and
// release_texture rely on when they cast it back.
struct GlTexture : Texture {
  GLuint id = 0;
};

// On failure the info log, cut to 1024 bytes, becomes the error text and the shader is deleted.
Result<GLuint> compile(GLenum kind, const char *source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    glDeleteShader(shader);
    return fail(std::string("OpenGL shader: ") + log);
  }
  return shader;
}

class GlRenderer final : public Renderer {
public:
  // The renderer owns the GL context and deletes it in its destructor; the window is not owned.
  GlRenderer(SDL_Window *window, SDL_GLContext context) : window_(window), context_(context) {}

  // Textures still queued for release are deleted here, since no later frame can draw them, and
  // all GL objects go before the context they live in.
  ~GlRenderer() override {
    for (auto *texture : pending_release_) destroy(texture);
    for (auto *texture : releasing_) destroy(texture);
    if (program_) glDeleteProgram(program_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ebo_) glDeleteBuffers(1, &ebo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    SDL_GL_DeleteContext(context_);
  }

  // Must succeed before render is called. The shaders are deleted right after linking; the linked
  // program keeps what it needs.
  Status init() {
    auto vs = compile(GL_VERTEX_SHADER, kVertexShader);
    if (!vs) return std::unexpected(vs.error());
    auto fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!fs) return std::unexpected(fs.error());
    program_ = glCreateProgram();
    glAttachShader(program_, *vs);
    glAttachShader(program_, *fs);
    glLinkProgram(program_);
    glDeleteShader(*vs);
    glDeleteShader(*fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) return fail("OpenGL shader program did not link");
    scale_loc_ = glGetUniformLocation(program_, "scale");
    translate_loc_ = glGetUniformLocation(program_, "translate");
    tex_loc_ = glGetUniformLocation(program_, "tex");

    // The vertex array records the attribute layout and the element buffer binding, so draw only
    // has to bind vao_.
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // The attributes mirror ImDrawVert: position and uv are float pairs, and the colour is four
    // bytes normalized to 0..1.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void *>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void *>(offsetof(ImDrawVert, uv)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<void *>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);
    return {};
  }

  Texture *create_texture(std::span<const std::uint8_t> rgba, int width, int height, Sampler sampler) override {
    // Premultiplication works on a copy, so the caller's pixels are left unchanged.
    std::vector<std::uint8_t> pixels(rgba.begin(), rgba.end());
    premultiply_rgba(pixels);
    auto *texture = new GlTexture();
    texture->width = width;
    texture->height = height;
    texture->sampler = sampler;
    glGenTextures(1, &texture->id);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    GLint filter = sampler == Sampler::Nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Any GL error after the upload discards the texture and returns null.
    if (glGetError() != GL_NO_ERROR) {
      destroy(texture);
      return nullptr;
    }
    return texture;
  }

  // Deletion is deferred until no frame in flight can still draw the texture; null is ignored.
  void release_texture(Texture *texture) override {
    if (texture) pending_release_.push_back(static_cast<GlTexture *>(texture));
  }

  Status render(const ImDrawData &data, std::array<float, 4> clear) override {
    // Display size times scale gives pixels; an 800×600 display at scale 2 gives a 1600×1200
    // framebuffer.
    int fb_width = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
    int fb_height = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
    glViewport(0, 0, fb_width, fb_height);
    // Scissoring is switched off so the clear covers the whole framebuffer; draw turns it back on.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    // A zero-sized framebuffer, as with a minimized window, is still cleared and swapped but
    // nothing is drawn.
    if (fb_width > 0 && fb_height > 0) draw(data, fb_width, fb_height);
    SDL_GL_SwapWindow(window_);
    // Textures released before this frame may have been drawn in it; after the
    // swap they are no longer needed.
    for (auto *texture : releasing_) destroy(texture);
    // Trace: a texture released while frame N is built sits in pending_release_. After N's swap it
    // moves to releasing_, and it is deleted after frame N+1's swap.
    releasing_.swap(pending_release_);
    pending_release_.clear();
    return {};
  }

  bool is_vulkan() const override { return false; }

private:
  void draw(const ImDrawData &data, int fb_width, int fb_height) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Premultiplied blending: source colour is added as is, and the destination is scaled by one
    // minus the source alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(program_);
    glUniform1i(tex_loc_, 0);
    // Example with DisplaySize 800×600 and DisplayPos (0, 0): x 0 maps to -1 and x 800 to 1, while
    // y 0 maps to 1 and y 600 to -1, so y is flipped.
    glUniform2f(scale_loc_, 2.0f / data.DisplaySize.x, -2.0f / data.DisplaySize.y);
    glUniform2f(translate_loc_, -1.0f - data.DisplayPos.x * (2.0f / data.DisplaySize.x),
                1.0f + data.DisplayPos.y * (2.0f / data.DisplaySize.y));
    glBindVertexArray(vao_);
    glActiveTexture(GL_TEXTURE0);

    ImVec2 clip_off = data.DisplayPos;
    ImVec2 clip_scale = data.FramebufferScale;
    for (int n = 0; n < data.CmdListsCount; ++n) {
      const ImDrawList *list = data.CmdLists[n];
      // Each list is uploaded again into the same two buffers; its commands address them through
      // IdxOffset and VtxOffset.
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                   list->VtxBuffer.Data, GL_STREAM_DRAW);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx),
                   list->IdxBuffer.Data, GL_STREAM_DRAW);
      for (const ImDrawCmd &cmd : list->CmdBuffer) {
        if (cmd.UserCallback) {
          // The reset-state marker is skipped instead of called; other callbacks run with the list
          // and command.
          if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
          continue;
        }
        // Clip rectangles arrive in display coordinates and become framebuffer pixels here.
        float x0 = (cmd.ClipRect.x - clip_off.x) * clip_scale.x;
        float y0 = (cmd.ClipRect.y - clip_off.y) * clip_scale.y;
        float x1 = (cmd.ClipRect.z - clip_off.x) * clip_scale.x;
        float y1 = (cmd.ClipRect.w - clip_off.y) * clip_scale.y;
        // An empty or inverted clip rectangle draws nothing.
        if (x1 <= x0 || y1 <= y0) continue;
        // The GL scissor origin is the bottom-left corner, so the top edge y1 becomes fb_height -
        // y1.
        glScissor(static_cast<int>(x0), static_cast<int>(fb_height - y1), static_cast<int>(x1 - x0),
                  static_cast<int>(y1 - y0));
        // A null texture id binds texture 0.
        auto *texture = static_cast<GlTexture *>(static_cast<Texture *>(cmd.GetTexID()));
        glBindTexture(GL_TEXTURE_2D, texture ? texture->id : 0);
        // The index type follows the size of ImDrawIdx, and the base vertex lets 16-bit indices
        // reach vertices past 65535.
        glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                                 sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                 reinterpret_cast<void *>(cmd.IdxOffset * sizeof(ImDrawIdx)),
                                 static_cast<GLint>(cmd.VtxOffset));
      }
    }
    glBindVertexArray(0);
    (void)fb_width;
  }

  static void destroy(GlTexture *texture) {
    glDeleteTextures(1, &texture->id);
    delete texture;
  }

  SDL_Window *window_;
  SDL_GLContext context_;
  GLuint program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0;
  GLint scale_loc_ = -1, translate_loc_ = -1, tex_loc_ = -1;
  // pending_release_ holds textures released since the last render; releasing_ holds those
  // released before the previous one.
  std::vector<GlTexture *> pending_release_;
  std::vector<GlTexture *> releasing_;
};

} // namespace

// Creates the context and makes it current before init, because init issues GL calls. Display
// pacing sets swap interval 1 and any other pacing sets 0. A failed init destroys the renderer,
// which deletes the context.
Result<std::unique_ptr<Renderer>> create_gl_renderer(SDL_Window *window, Pacing pacing) {
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) return fail(std::string("OpenGL context: ") + SDL_GetError());
  SDL_GL_MakeCurrent(window, context);
  SDL_GL_SetSwapInterval(pacing == Pacing::Display ? 1 : 0);
  auto renderer = std::make_unique<GlRenderer>(window, context);
  if (auto status = renderer->init(); !status) return std::unexpected(status.error());
  return std::unique_ptr<Renderer>(std::move(renderer));
}

} // namespace ke::gpu
