// An RGBA picture uploaded as an OpenGL texture for ImGui to draw. Without a renderer (the
// headless test runner) nothing is uploaded: the texture keeps its size and has no id.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <span>

namespace qm::ui {

class Texture {
public:
    // `rgba` holds width x height x 4 bytes.
    Texture(int width, int height, std::span<const uint8_t> rgba);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // 0 when nothing was uploaded.
    ImTextureID id() const;

private:
    int width_;
    int height_;
    unsigned int name_ = 0;
};

}  // namespace qm::ui
