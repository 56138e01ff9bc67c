#pragma once
// Riding: an AI (the driver) seated on another AI that serves as its vehicle. The driver's body
// sits at its seat, parented to the vehicle (or a member of it), without collisions or physics,
// playing its idle set; orders to move the driver go to the vehicle (ai_component::driven_target).
// A vehicle may itself ride another vehicle (a nested ride).
//
// Rules of the room:
// - A vehicle can be driven when it has a vehicle link without a driver and an enabling VEHICLE
//   goal (its first goal of that type, with a priority_mod above 0).
// - The seat is the driver's own offset record under the vehicle's link name m, or m + "_" + u when
//   the vehicle rides a vehicle named u. The link name is also the animation prefix under which the
//   locomotion kinds mirror a vehicle's animations on its driver.
// - The idle sets play on channel 1, channel 8 in a nested ride; a missing set simply does not
//   start.
// - An AI that goes while linked leaves first: a vehicle's rider dismounts (and is put on the seat
//   it had), a rider that goes leaves its vehicle.
// - Main thread only.

namespace zv {

class ai_component;
class entity;

bool can_be_driven(const ai_component& vehicle);
// Seats driver on vehicle; false (nothing changed) when vehicle is null or cannot be driven, the
// driver already rides, or the vehicle rides or hangs from the driver (a ring the body links
// cannot hold). A driver that is ridden itself has its own driver dismount first.
bool mount_vehicle(ai_component& driver, ai_component* vehicle);
// Leaves the vehicle driver rides: the body back in the world where it is, collisions and physics
// on, the idle sets stopped; a winged or helicopter vehicle is moved by its locomotion again.
// Nothing when it rides none.
void dismount_vehicle(ai_component& driver);
// The entity's AI, when it drives a vehicle, dismounts and mounts the same vehicle again (after
// its body was moved from outside); others are left alone.
void remount_vehicle(entity* e);
// Called by a going AI: its rider dismounts onto the seat, and it leaves the vehicle it rides.
void leave_vehicle_links(ai_component& going);

}  // namespace zv
