#pragma once
// Whole interface frames without a window or GPU: a toolkit context with the real
// fonts, a fresh data folder, and no start page or benchmark from the environment.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>

#include "config/home.hpp"
#include "ui/shell/app.hpp"
#include "ui/shell/fonts.hpp"

namespace ke::test {

class HeadlessFrames : public ::testing::Test {
protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1180, 760);
    io.DeltaTime = 1.0f / 60;
    ASSERT_TRUE(ui::build_fonts(*io.Fonts));
    io.FontDefault = ui::font(14.5f);
    unsigned char *pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
  }

  void TearDown() override {
    ui::release_fonts(*ImGui::GetIO().Fonts);
    ImGui::DestroyContext();
  }

  // Draws `count` frames and returns the vertex count of the last.
  int frames(ui::App &app, int count = 3) {
    int vertices = 0;
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      app.update();
      ImGui::Render();
      vertices = ImGui::GetDrawData()->TotalVtxCount;
    }
    return vertices;
  }

  // The child area opened with this id in the last frame (its window is named
  // "<parent>/<id>_<hash>"), or null.
  static ImGuiWindow *child_area(std::string_view id) {
    const std::string part = "/" + std::string(id) + "_";
    for (ImGuiWindow *window : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(window->Name).find(part) != std::string_view::npos) return window;
    return nullptr;
  }

  ConfigHome home;
  ScopedEnv start_page{"KE_START_PAGE", std::nullopt};
  ScopedEnv profile{"KE_PROFILE", std::nullopt};
};

} // namespace ke::test
