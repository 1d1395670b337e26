/*
 * Uploads an RGBA pixel buffer as an OpenGL 2D texture and deletes it when the Texture is
 * destroyed. It loads the few GL functions it needs through GLFW. gl() returns null when there is
 * no ImGui context, no ImGui renderer backend, no current GLFW context, or any missing function;
 * the constructor then uploads nothing and leaves name_ at 0, so id() is 0. An upload saves the
 * caller's 2D texture binding and restores it afterwards.
 */
#include "ui/gl_texture.hpp"

#include <GLFW/glfw3.h>

#include <cstdint>

namespace qm::ui {

namespace {

// The few GL entry points a texture needs, loaded through GLFW from the current context.
struct GlTextureFns {
    using GenTextures = void(APIENTRY*)(GLsizei, GLuint*);
    using DeleteTextures = void(APIENTRY*)(GLsizei, const GLuint*);
    using BindTexture = void(APIENTRY*)(GLenum, GLuint);
    using TexParameteri = void(APIENTRY*)(GLenum, GLenum, GLint);
    using PixelStorei = void(APIENTRY*)(GLenum, GLint);
    using TexImage2D = void(APIENTRY*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    using GetIntegerv = void(APIENTRY*)(GLenum, GLint*);
    GenTextures gen = nullptr;
    DeleteTextures del = nullptr;
    BindTexture bind = nullptr;
    TexParameteri param = nullptr;
    PixelStorei store = nullptr;
    TexImage2D image = nullptr;
    GetIntegerv get = nullptr;
    // True only when all seven lookups returned a function.
    bool ok() const { return gen && del && bind && param && store && image && get; }
};

// Only with the window's renderer running: the headless runner has no GL context.
const GlTextureFns* gl() {
    if (!ImGui::GetCurrentContext() || !ImGui::GetIO().BackendRendererName) return nullptr;
    if (!glfwGetCurrentContext()) return nullptr;
    // A function-local static, loaded once on the first call that gets past both checks and reused
    // afterwards; if a lookup failed then, every later call returns null as well.
    static const GlTextureFns fns = [] {
        GlTextureFns f;
        f.gen = reinterpret_cast<GlTextureFns::GenTextures>(glfwGetProcAddress("glGenTextures"));
        f.del = reinterpret_cast<GlTextureFns::DeleteTextures>(glfwGetProcAddress("glDeleteTextures"));
        f.bind = reinterpret_cast<GlTextureFns::BindTexture>(glfwGetProcAddress("glBindTexture"));
        f.param = reinterpret_cast<GlTextureFns::TexParameteri>(glfwGetProcAddress("glTexParameteri"));
        f.store = reinterpret_cast<GlTextureFns::PixelStorei>(glfwGetProcAddress("glPixelStorei"));
        f.image = reinterpret_cast<GlTextureFns::TexImage2D>(glfwGetProcAddress("glTexImage2D"));
        f.get = reinterpret_cast<GlTextureFns::GetIntegerv>(glfwGetProcAddress("glGetIntegerv"));
        return f;
    }();
    return fns.ok() ? &fns : nullptr;
}

constexpr GLenum kTexture2D = 0x0DE1, kTextureBinding2D = 0x8069, kMinFilter = 0x2801, kMagFilter = 0x2800,
                 kLinear = 0x2601, kWrapS = 0x2802, kWrapT = 0x2803, kClampToEdge = 0x812F, kRgba = 0x1908,
                 kUnsignedByte = 0x1401, kUnpackAlignment = 0x0CF5;

}  // namespace

Texture::Texture(int width, int height, std::span<const uint8_t> rgba) : width_(width), height_(height) {
    const GlTextureFns* f = gl();
    // The size is computed in size_t so that large dimensions don't overflow int. For example, 2x3
    // pixels need 24 bytes; a shorter span uploads nothing, and a longer one is accepted with only
    // its first 24 bytes read.
    if (!f || width <= 0 || height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return;
    GLint previous = 0;
    f->get(kTextureBinding2D, &previous);
    GLuint name = 0;
    f->gen(1, &name);
    f->bind(kTexture2D, name);
    f->param(kTexture2D, kMinFilter, kLinear);
    f->param(kTexture2D, kMagFilter, kLinear);
    f->param(kTexture2D, kWrapS, kClampToEdge);
    f->param(kTexture2D, kWrapT, kClampToEdge);
    f->store(kUnpackAlignment, 1);
    f->image(kTexture2D, 0, static_cast<GLint>(kRgba), width, height, 0, kRgba, kUnsignedByte, rgba.data());
    f->bind(kTexture2D, static_cast<GLuint>(previous));
    // Set only after a full upload, so each early return above leaves it at 0.
    name_ = name;
}

Texture::~Texture() {
    // Nothing was uploaded, so there is no name to delete.
    if (name_ == 0) return;
    if (const GlTextureFns* f = gl()) {
        // A GLuint copy so that its address matches the loaded glDeleteTextures signature.
        const GLuint name = name_;
        f->del(1, &name);
    }
}

// Packs the GL name into ImGui's texture id through uintptr_t, giving 0 when nothing was uploaded.
ImTextureID Texture::id() const { return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(name_)); }

}  // namespace qm::ui
