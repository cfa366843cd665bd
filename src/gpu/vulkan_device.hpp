#pragma once
// The probed Vulkan objects, shared by the probe and the Vulkan renderer.

#include <vulkan/vulkan.h>

#include <cstdint>

#include "gpu/gpu.hpp"

namespace ke::gpu {

struct VulkanDevice {
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  std::uint32_t queue_family = 0;
  VkQueue queue = VK_NULL_HANDLE;
};

} // namespace ke::gpu
