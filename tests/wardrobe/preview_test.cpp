// The player preview's geometry, probed at known angles.
#include <cmath>

#include "wardrobe_fixture.hpp"

namespace ke::test {
namespace {

// With 300 points of width the body's centre falls at x = 150, which the arm-width test relies on.
const PreviewArea kArea{0, 0, 300, 400}; // k = 10 points per unit

TEST(PreviewGeometry, faces_toward_the_viewer_are_grey_232_and_edge_on_faces_are_dropped) {
  auto faces = build_preview_faces(kArea, {64, 64}, false, std::nullopt, 0, 0);
  ASSERT_FALSE(faces.empty());
  for (const PreviewQuad &f : faces) EXPECT_EQ(f.grey, 232);
  // Front faces only: 13 boxes without a cape is 12, all facing +z.
  EXPECT_EQ(faces.size(), 12u);
  // Faces come back sorted by ascending depth, so drawing them in order paints the nearest face
  // last.
  for (std::size_t i = 1; i < faces.size(); ++i) EXPECT_LE(faces[i - 1].depth, faces[i].depth);
}

// This matches a face by its first texture corner, offset by 0.01 texel and divided by 64, so it
// only fits 64-high skins.
bool has_face_at(const std::vector<PreviewQuad> &faces, float u, float v) {
  for (const PreviewQuad &f : faces)
    if (std::abs(f.uv[0][0] - (u + 0.01f) / 64) < 1e-5f && std::abs(f.uv[0][1] - (v + 0.01f) / 64) < 1e-5f) return true;
  return false;
}

TEST(PreviewGeometry, the_initial_tilt_shows_tops_and_hides_bottoms) {
  auto faces = build_preview_faces(kArea, {64, 64}, false, std::nullopt, 0, 0.12f);
  // With a slight upward tilt, each of the twelve boxes adds its top: 12 fronts plus 12 tops makes
  // 24.
  EXPECT_EQ(faces.size(), 24u) << "fronts and tops of the twelve boxes";
  EXPECT_TRUE(has_face_at(faces, 8, 0)) << "head top";
  EXPECT_FALSE(has_face_at(faces, 16, 0)) << "head bottom";
  EXPECT_TRUE(has_face_at(faces, 40, 0)) << "hat top";
  EXPECT_FALSE(has_face_at(faces, 48, 0)) << "hat bottom";
  // Negating the tilt swaps which horizontal faces survive, so the head bottom appears and the
  // head top is dropped.
  auto below = build_preview_faces(kArea, {64, 64}, false, std::nullopt, 0, -0.12f);
  EXPECT_TRUE(has_face_at(below, 16, 0));
  EXPECT_FALSE(has_face_at(below, 8, 0));
}

TEST(PreviewGeometry, slim_arms_are_three_units_wide_and_classic_four) {
  for (bool slim : {true, false}) {
    auto faces = build_preview_faces(kArea, {64, 64}, slim, std::nullopt, 0, 0);
    // A huge start value lets the first screen x become the running minimum.
    float left = 1e9;
    for (const PreviewQuad &f : faces) left = std::min(left, f.screen[0][0]);
    // x = -7 (slim) or -8 (classic) at 10 points per unit from the centre, less the sleeve.
    EXPECT_NEAR(left, 150 + (slim ? -7.25f : -8.25f) * 10, 0.01f);
  }
}

TEST(PreviewGeometry, a_legacy_skin_has_no_overlays_and_repeats_the_right_limbs) {
  auto modern = build_preview_faces(kArea, {64, 64}, false, std::nullopt, 0, 0);
  auto legacy = build_preview_faces(kArea, {64, 32}, false, std::nullopt, 0, 0);
  EXPECT_EQ(legacy.size(), 7u) << "six boxes and the hat";
  EXPECT_EQ(modern.size(), 12u);
  // The left arm's front uses the right arm's region (u 44, v 20 of 64 × 32).
  int matches = 0;
  for (const PreviewQuad &f : legacy)
    if (std::abs(f.uv[0][0] - 44.01f / 64) < 1e-5f && std::abs(f.uv[0][1] - 20.01f / 32) < 1e-5f) ++matches;
  // Exactly two fronts use that region: the right arm and its mirrored left copy.
  EXPECT_EQ(matches, 2);
}

TEST(PreviewGeometry, the_cape_hangs_from_the_shoulders_behind_the_back) {
  Vec3 corner = cape_transform({-5, -16, -0.5f});
  EXPECT_NEAR(corner.x, 5, 1e-4);
  EXPECT_NEAR(corner.y, 8.169f, 1e-3);
  EXPECT_NEAR(corner.z, -4.973f, 1e-3);
  // A yaw of 3.5415928 is π + 0.4, turning the model past half a turn so its back faces the
  // viewer.
  auto back = build_preview_faces(kArea, {64, 64}, false, std::array<float, 2>{64, 32}, 3.5415928f, 0.12f);
  int cape_faces = 0;
  for (const PreviewQuad &f : back) cape_faces += f.texture == 1;
  EXPECT_GE(cape_faces, 1);
  // Depth order puts the nearest face last, so the last face must be a cape face (texture 1).
  EXPECT_EQ(back.back().texture, 1) << "the cape is nearest when seen from behind";
}

} // namespace
} // namespace ke::test
