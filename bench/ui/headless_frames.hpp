#pragma once
// A toolkit context with the real fonts and no window or GPU, for benchmarks that
// time whole interface frames.

#include <imgui.h>

#include "ui/shell/fonts.hpp"

namespace ke::bench_ui {

class HeadlessFrames {
public:
  HeadlessFrames() {
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1180, 760);
    io.DeltaTime = 1.0f / 60;
    fonts_built_ = ui::build_fonts(*io.Fonts).has_value();
    if (!fonts_built_) return;
    io.FontDefault = ui::font(14.5f);
    unsigned char *pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
  }
  ~HeadlessFrames() {
    if (fonts_built_) ui::release_fonts(*ImGui::GetIO().Fonts);
    ImGui::DestroyContext();
  }
  HeadlessFrames(const HeadlessFrames &) = delete;
  HeadlessFrames &operator=(const HeadlessFrames &) = delete;

  bool ready() const { return fonts_built_; }

private:
  bool fonts_built_ = false;
};

} // namespace ke::bench_ui
