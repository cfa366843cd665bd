// The player preview's geometry: the model's boxes as faces, turned, culled,
// shaded, sorted back to front and mapped into the preview area.
#include <algorithm>
#include <cmath>
#include <functional>

#include "wardrobe/wardrobe.hpp"

namespace ke {
namespace {

// texture is 0 for the skin and 1 for the cape. texture_size divides the texel rect into 0..1 UVs.
struct Quad {
  int texture = 0;
  std::array<Vec3, 4> corners;
  std::array<float, 4> uv_rect; // origin u, v and size w, h in texels
  std::array<float, 2> texture_size;
  Vec3 normal;
};

using Transform = std::function<Vec3(Vec3)>;

Vec3 identity(Vec3 p) { return p; }

// Lays out the usual box unwrap: top and bottom on row v, then side, front, other side and back on
// row v + d. For the head at (0, 0) with size 8, the front rect is (8, 8, 8, 8). Inflation grows
// the box in every direction but keeps the UVs, which is how the overlay layers sit just outside
// the base.
void add_box_faces(std::vector<Quad> &quads, Vec3 min, Vec3 max, float u, float v, Vec3 size, float inflation,
                   int texture, std::array<float, 2> texture_size, const Transform &transform) {
  const float x0 = min.x - inflation, y0 = min.y - inflation, z0 = min.z - inflation;
  const float x1 = max.x + inflation, y1 = max.y + inflation, z1 = max.z + inflation;
  const float w = size.x, h = size.y, d = size.z;
  struct Face {
    std::array<Vec3, 4> corners;
    std::array<float, 4> rect;
    Vec3 normal;
  };
  const Face faces[] = {
      {{{{x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, {x0, y0, z1}}}, {u + d, v + d, w, h}, {0, 0, 1}},
      {{{{x1, y1, z0}, {x0, y1, z0}, {x0, y0, z0}, {x1, y0, z0}}}, {u + 2 * d + w, v + d, w, h}, {0, 0, -1}},
      {{{{x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, {x0, y0, z0}}}, {u, v + d, d, h}, {-1, 0, 0}},
      {{{{x1, y1, z1}, {x1, y1, z0}, {x1, y0, z0}, {x1, y0, z1}}}, {u + d + w, v + d, d, h}, {1, 0, 0}},
      {{{{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}}, {u + d, v, w, d}, {0, 1, 0}},
      {{{{x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}}}, {u + d + w, v, w, d}, {0, -1, 0}},
  };
  // Normals go through the same transform as points, so the transformed origin is subtracted to
  // leave only the direction. This holds for the affine transforms used here.
  const Vec3 origin = transform({0, 0, 0});
  for (const Face &f : faces) {
    Quad q{texture, {}, f.rect, texture_size, {}};
    for (int i = 0; i < 4; ++i) q.corners[i] = transform(f.corners[i]);
    Vec3 n = transform(f.normal);
    q.normal = {n.x - origin.x, n.y - origin.y, n.z - origin.z};
    quads.push_back(q);
  }
}

} // namespace

// Mirrors x and tilts the cape 0.18 rad about the x axis. It then lifts the box's top edge (y = 0)
// to the shoulder height 24, so the cape hangs down, and places it at about z = −2.6, just behind
// the back face of the body at z = −2.
Vec3 cape_transform(Vec3 p) {
  const float t = 0.18f;
  return {-p.x, p.y * std::cos(t) + p.z * std::sin(t) + 24.0f, p.y * std::sin(t) - p.z * std::cos(t) - 2.6f};
}

std::vector<PreviewQuad> build_preview_faces(PreviewArea area, std::array<float, 2> skin_size, bool slim,
                                             std::optional<std::array<float, 2>> cape_size, float yaw, float pitch) {
  // Slim arms are 3 units wide and classic arms 4.
  const float a = slim ? 3.0f : 4.0f;
  // A 64-tall skin has its own left-limb areas and overlays for every part. A 32-tall skin reuses
  // the right limbs' texels for the left limbs and has only the head overlay.
  const bool modern = skin_size[1] == 64.0f;
  std::vector<Quad> quads;
  auto box = [&](Vec3 min, Vec3 max, float u, float v, Vec3 size, float inflation) {
    add_box_faces(quads, min, max, u, v, size, inflation, 0, skin_size, identity);
  };
  const Vec3 head_min{-4, 24, -4}, head_max{4, 32, 4};
  const Vec3 body_min{-4, 12, -2}, body_max{4, 24, 2};
  const Vec3 rarm_min{-4 - a, 12, -2}, rarm_max{-4, 24, 2};
  const Vec3 larm_min{4, 12, -2}, larm_max{4 + a, 24, 2};
  const Vec3 rleg_min{-4, 0, -2}, rleg_max{0, 12, 2};
  const Vec3 lleg_min{0, 0, -2}, lleg_max{4, 12, 2};
  box(head_min, head_max, 0, 0, {8, 8, 8}, 0);
  box(body_min, body_max, 16, 16, {8, 12, 4}, 0);
  box(rarm_min, rarm_max, 40, 16, {a, 12, 4}, 0);
  box(larm_min, larm_max, modern ? 32 : 40, modern ? 48 : 16, {a, 12, 4}, 0);
  box(rleg_min, rleg_max, 0, 16, {4, 12, 4}, 0);
  box(lleg_min, lleg_max, modern ? 16 : 0, modern ? 48 : 16, {4, 12, 4}, 0);
  box(head_min, head_max, 32, 0, {8, 8, 8}, 0.5f);
  if (modern) {
    box(body_min, body_max, 16, 32, {8, 12, 4}, 0.25f);
    box(rarm_min, rarm_max, 40, 32, {a, 12, 4}, 0.25f);
    box(larm_min, larm_max, 48, 48, {a, 12, 4}, 0.25f);
    box(rleg_min, rleg_max, 0, 32, {4, 12, 4}, 0.25f);
    box(lleg_min, lleg_max, 0, 48, {4, 12, 4}, 0.25f);
  }
  if (cape_size)
    add_box_faces(quads, {-5, -16, -0.5f}, {5, 0, 0.5f}, 0, 0, {10, 16, 1}, 0, 1,
                  {64.0f, 64.0f * (*cape_size)[1] / (*cape_size)[0]}, cape_transform);

  // Yaw turns about the vertical axis, then pitch turns about x. Corners are shifted down by 16,
  // the model's mid-height, so the model turns about its centre; normals are not shifted.
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  auto rotate = [&](Vec3 p, float shift) {
    float x = p.x * cy + p.z * sy;
    float z = p.z * cy - p.x * sy;
    float y = p.y - shift;
    return Vec3{x, y * cp - z * sp, y * sp + z * cp};
  };
  const float k = 0.025f * area.height;
  const float centre_x = area.left + area.width / 2;
  std::vector<PreviewQuad> out;
  for (const Quad &q : quads) {
    Vec3 n = rotate(q.normal, 0);
    // Faces whose turned normal does not point toward the viewer (+z) are dropped.
    if (!(n.z > 0.001f)) continue;
    PreviewQuad p;
    p.texture = q.texture;
    // For unit normals the shade runs from 0.55 to 1.0. A face straight on to the viewer gets 0.55
    // + 0.45 × 0.8 = 0.91, and faces that look upward gain a little more.
    p.shade = 0.55f + 0.45f * (0.8f * n.z + 0.2f * std::max(n.y, 0.0f));
    float depth = 0;
    for (int i = 0; i < 4; ++i) {
      Vec3 r = rotate(q.corners[i], 16);
      depth += r.z;
      // k maps 40 model units onto the area's height, with screen y growing downward. The top of
      // the head (y 32) lands at top + 0.08 × height.
      p.screen[i] = {centre_x + r.x * k, area.top + 0.08f * area.height + (16 - r.y) * k};
    }
    p.depth = depth / 4;
    // UVs are pulled in by 0.01 texel on each side so that sampling stays inside the face's rect
    // at its edges.
    const float u0 = q.uv_rect[0] + 0.01f, v0 = q.uv_rect[1] + 0.01f;
    const float u1 = q.uv_rect[0] + q.uv_rect[2] - 0.01f, v1 = q.uv_rect[1] + q.uv_rect[3] - 0.01f;
    const float tw = q.texture_size[0], th = q.texture_size[1];
    p.uv = {{{u0 / tw, v0 / th}, {u1 / tw, v0 / th}, {u1 / tw, v1 / th}, {u0 / tw, v1 / th}}};
    p.grey = std::uint8_t(std::clamp(std::clamp(p.shade, 0.0f, 1.0f) * 255.0f, 0.0f, 255.0f));
    out.push_back(p);
  }
  // Ascending depth paints the faces farthest from the viewer first. The stable sort keeps build
  // order on ties, so an overlay face is drawn after the base face it covers.
  std::ranges::stable_sort(out, {}, &PreviewQuad::depth);
  return out;
}

} // namespace ke
