#pragma once

class QAccessibleInterface;

namespace tovik {

class Pressable;

// What assistive technology is told about a surface: one node for the surface and what it
// holds. The node is a check box when the surface is or shows a toggle, and it is named by the
// surface's label or else by the texts it holds.
QAccessibleInterface* makePressableAccessible(Pressable* pressable);

} // namespace tovik
