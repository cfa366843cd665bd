// What the Recap page's cards draw: the play-time headline, the two rows of
// statistic cards, the ranked bar lists and the nine hotbar slots.
#include <imgui.h>

#include <algorithm>

#include "i18n/i18n.hpp"
#include "ui/recap/recap.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// The servers and hotbar blocks are padded to at least this height.
constexpr float kListMinHeight = 230;
constexpr Color kTrack = premul(61, 61, 61, 12);
constexpr Color kWhite = premul(255, 255, 255, 255);

// A row of equal columns, one statistic card each.
void card_row(const char *id, const RecapCardContent *cards, std::size_t count, Color panel) {
  // Stretch-same gives every card an equal column. If the table cannot begin, the row is skipped.
  if (!ImGui::BeginTable(id, static_cast<int>(count), ImGuiTableFlags_SizingStretchSame)) return;
  for (std::size_t i = 0; i < count; ++i) {
    ImGui::TableNextColumn();
    recap_card_panel(panel, cards[i]);
  }
  ImGui::EndTable();
}

void block_title(std::string_view title) { label_strong(title, 16); }

void centred_text(ImDrawList *list, ImVec2 centre, std::string_view text, float size, Color color) {
  const ImVec2 extent = text_size(text, size);
  // The text is centred on the point by subtracting half of its measured extent.
  draw_text(list, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2), text, size, color);
}

} // namespace

void playtime_card(const RecapTotals &cur, const RecapTotals &prev, const RecapPeriod &period) {
  label_strong(tr("recap.playtime"), 13);
  recap_header(cur, prev);
  label_wrapped(playtime_facts(cur, period), 14);
}

void recap_card_rows(const RecapTotals &cur, const RecapTotals &prev, Color accent, Color panel) {
  // recap_card_contents must return at least six cards: the first three fill the top row and the
  // next three the bottom row.
  const auto cards = recap_card_contents(cur, prev, {accent.r, accent.g, accent.b});
  card_row("recap-combat-distance", cards.data(), 3, panel);
  ImGui::Dummy(ImVec2(0, 10));
  card_row("recap-cards", cards.data() + 3, 3, panel);
}

void bar_rows(const std::vector<RecapBarRow> &rows, Color accent) {
  ImDrawList *list = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RecapBarRow &row = rows[i];
    ImGui::PushID(static_cast<int>(i));
    // The right edge is taken before the caption is drawn. The max keeps a long caption from being
    // overlapped by the right-aligned value.
    const float right = ImGui::GetCursorPosX() + frame_available_width();
    label(row.caption, 14);
    ImGui::SameLine();
    const ImVec2 value = text_size(row.value, 13);
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - value.x));
    label_weak(row.value, 13);

    const float width = frame_available_width();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 6));
    list->AddRectFilled(min, ImVec2(min.x + width, min.y + 6), u32(kTrack), 3);
    // The accent fill covers bar_fraction of the track. A result of 0.5 on a 300 px track fills
    // 150 px.
    list->AddRectFilled(min, ImVec2(min.x + bar_fraction(row.fraction) * width, min.y + 6), u32(accent), 3);
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PopID();
  }
}

void top_servers_block(const RecapTotals &cur, Color accent) {
  const float top = ImGui::GetCursorPosY();
  block_title(tr("recap.top_servers"));
  ImGui::Dummy(ImVec2(0, 6));
  bar_rows(top_server_rows(cur), accent);
  reserve_height(top, kListMinHeight);
}

void top_blocks_block(const RecapTotals &cur, Color accent) {
  block_title(tr("recap.top_blocks"));
  ImGui::Dummy(ImVec2(0, 6));
  // With no blocks, a note takes the place of the list.
  if (cur.blocks.empty()) {
    label_weak(tr("recap.no_blocks"));
    return;
  }
  bar_rows(top_block_rows(cur), accent);
}

void top_slot_block(const RecapTotals &cur, Color accent) {
  const float top = ImGui::GetCursorPosY();
  block_title(tr("recap.top_slot"));
  const RecapSlots slots = recap_slots(cur);
  if (slots.fact) label(*slots.fact);
  ImGui::Dummy(ImVec2(0, 10));

  // Eight 4 px gaps take 32 px. A width of 400 gives squares of 368 / 9 ≈ 40.9; a width of 500
  // would give 52, which is capped at 46.
  const float side = std::min((frame_available_width() - 32) / 9, 46.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The extra 22 px of height makes room for the percentages under the squares.
  ImGui::Dummy(ImVec2(9 * side + 32, side + 22));
  ImDrawList *list = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < slots.slots.size(); ++i) {
    const RecapSlot &slot = slots.slots[i];
    const ImVec2 min(origin.x + static_cast<float>(i) * (side + 4), origin.y);
    const ImVec2 max(min.x + side, min.y + side);
    list->AddRectFilled(min, max, u32(black_alpha(80)), 6);
    // The inner square is the accent scaled by slot.k, inset 2 px from the dark frame.
    list->AddRectFilled(ImVec2(min.x + 2, min.y + 2), ImVec2(max.x - 2, max.y - 2), u32(scaled_all(accent, slot.k)), 5);
    // The outline lies inside the square's edge.
    if (slot.best)
      list->AddRect(ImVec2(min.x + 1.25f, min.y + 1.25f), ImVec2(max.x - 1.25f, max.y - 1.25f), u32(kWhite), 6, 0,
                    2.5f);
    const float centre_x = (min.x + max.x) / 2;
    centred_text(list, ImVec2(centre_x, (min.y + max.y) / 2), std::to_string(i + 1), 16, kWhite);
    // The percentage is centred 10 px below the square's bottom edge.
    centred_text(list, ImVec2(centre_x, max.y + 10), std::to_string(slot.percent) + "%", 11, current_style().weak_text);
  }
  // The block is padded to the common minimum height, like the servers list.
  reserve_height(top, kListMinHeight);
}

} // namespace ke::ui
