#pragma once
// The script class vector3d: the one value class of the library wider than a word. A value is
// twelve bytes on the data stack, x deepest and z on top; no function changes a vector in place,
// each result is a new value on the stack. Arithmetic is 32-bit float throughout and raises
// nothing: division by zero gives infinities and NaN (the sanitized build leaves float division by
// zero alone, so that behaviour is kept).
//
// Registered in its place of the master registration ("vector3d", value size 12, no parent): the
// constructor "vector3d(num,num,num)", which leaves its three numbers as the vector; the members
// operator+ - * / == != (vector3d or num), length(), length2(), xy_norm(), xz_norm(), x(), y(), z();
// the globals dot, cross, normal, distance3d and angle_between. Its read_value reads three numbers
// (a scene's instance arguments). Main thread only.

namespace zv {

void register_vector3d_class();

}  // namespace zv
