// An AI's eye that works through a scanner entity, run against the real scanner: the eye's
// create_scanner makes one through the items services, the scanner follows the eye and sees the
// carrier's enemies in its beam, and the eye senses what the scanner detects.
#include <gtest/gtest.h>

#include "ai/senses/ai_scanner.h"
#include "ai/testing/sensing_fixture.h"
#include "items/item/install_items.h"
#include "items/items_services.h"
#include "items/level_objects/scanner.h"

namespace zv {
namespace {

class ScannerEye : public testing_support::sensing_test {
protected:
  ScannerEye() : saved_services_(get_items_services()), saved_gatherer_(scanner::gatherer) {
    install_items();
    scanner::gatherer = nullptr;  // an open floor: nothing stops the beam
  }
  ~ScannerEye() override {
    scanner::gatherer = saved_gatherer_;
    set_items_services(saved_services_);
  }

private:
  items_services saved_services_;
  scanner::surface_gatherer saved_gatherer_;
};

TEST_F(ScannerEye, the_eye_senses_what_its_real_scanner_detects) {
  entity* tower = make_entity("TOWER");
  place(tower, vector3d(0, 0, 0));
  ai_component& a = ai_of(tower);
  a.team = 0x01000000u;
  a.enemy_teams = 0x0000ff00u;
  read(a, "eyes: scanner_offset 0 1 0 scanner_only update_freq 0 create_scanner chunkend chunkend");
  auto* s = dynamic_cast<scanner*>(a.eye->scanner.get());
  ASSERT_NE(s, nullptr) << "made by the items' make_scanner";
  EXPECT_EQ(s->carrier, &a);
  s->speed = 0.0f;  // the beam stays straight ahead

  ai_component& seen = at("SEEN", vector3d(0, 0, 6), 0x0100u);
  ai_component& beside = at("BESIDE", vector3d(3, 0, 6), 0x0100u);
  s->frame_advance(0.1f);
  EXPECT_NEAR(s->get_abs_position().y, 1.0f, 1e-5f) << "at the carrier plus the eye's offset";
  EXPECT_TRUE(s->locked);
  EXPECT_EQ(s->get_target(), seen.owner);
  EXPECT_TRUE(a.eye->can_sense_entity(seen.owner, 0.0f));
  EXPECT_FALSE(a.eye->can_sense_entity(beside.owner, 0.0f));

  // An inactive carrier switches its scanner off, which loses the target.
  a.set_flags(ai_interface::ACTIVE, false);
  s->frame_advance(0.1f);
  EXPECT_FALSE(s->is_active());
  EXPECT_FALSE(s->locked);
  EXPECT_EQ(scanner::locked_count, 0);
}

}  // namespace
}  // namespace zv
