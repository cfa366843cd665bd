// The start-up probe: a Vulkan instance with the window system's surface
// extensions, the high-performance physical device with a graphics queue, and a
// logical device. The renderer reuses all of it.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <optional>
#include <string_view>
#include <vector>

#include "gpu/vulkan_device.hpp"

namespace ke::gpu {

// Destroys the logical device before the instance it came from, and skips null handles, so a
// device left half made by probe_vulkan can be passed here. The physical device and queue are not
// destroyed, since they belong to the instance and the device.
void VulkanDeviceDeleter::operator()(VulkanDevice *device) const {
  if (!device) return;
  if (device->device) vkDestroyDevice(device->device, nullptr);
  if (device->instance) vkDestroyInstance(device->instance, nullptr);
  delete device;
}

namespace {

// Discrete before integrated before virtual before software.
int power_rank(VkPhysicalDeviceType type) {
  // Unlisted types rank 0, which still beats the starting rank of -1 in probe_vulkan.
  switch (type) {
  case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
    return 4;
  case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
    return 3;
  case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
    return 2;
  case VK_PHYSICAL_DEVICE_TYPE_CPU:
    return 1;
  default:
    return 0;
  }
}

// Returns the first family with graphics; presenting to a window is not checked here but by the
// renderer once it has a surface.
std::optional<std::uint32_t> graphics_family(VkPhysicalDevice physical) {
  std::uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
  for (std::uint32_t i = 0; i < count; ++i)
    if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) return i;
  return std::nullopt;
}

// The renderer needs a swapchain, so a device without this extension is passed over.
bool has_swapchain(VkPhysicalDevice physical) {
  std::uint32_t count = 0;
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> extensions(count);
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, extensions.data());
  for (const auto &e : extensions)
    if (std::string_view(e.extensionName) == VK_KHR_SWAPCHAIN_EXTENSION_NAME) return true;
  return false;
}

} // namespace

Result<VulkanDevicePtr> probe_vulkan() {
  // The surface extensions of every window system the loader offers, asked of the
  // loader itself: the probe needs no window system yet, so it can run beside the
  // rest of the start.
  std::uint32_t available_count = 0;
  // The count query comes first; a failure here means no usable loader.
  if (vkEnumerateInstanceExtensionProperties(nullptr, &available_count, nullptr) != VK_SUCCESS)
    return fail("no Vulkan loader");
  std::vector<VkExtensionProperties> available(available_count);
  vkEnumerateInstanceExtensionProperties(nullptr, &available_count, available.data());
  std::vector<const char *> extensions;
  // Names are taken in the order of this list, each one only if the loader lists it.
  for (const char *wanted : {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"})
    for (const VkExtensionProperties &e : available)
      if (std::string_view(e.extensionName) == wanted) extensions.push_back(wanted);
  // At least two names are needed, e.g. VK_KHR_surface with VK_KHR_xcb_surface; VK_KHR_surface
  // alone gives one and fails.
  if (extensions.size() < 2) return fail("no Vulkan surface extensions");
  const auto count = static_cast<std::uint32_t>(extensions.size());

  // The deleter holds it from here, so every later failure also destroys whatever was made so far.
  VulkanDevicePtr out(new VulkanDevice());
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "Kelvane";
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo instance_info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  instance_info.pApplicationInfo = &app;
  instance_info.enabledExtensionCount = count;
  instance_info.ppEnabledExtensionNames = extensions.data();
  if (vkCreateInstance(&instance_info, nullptr, &out->instance) != VK_SUCCESS) return fail("no Vulkan instance");

  std::uint32_t device_count = 0;
  vkEnumeratePhysicalDevices(out->instance, &device_count, nullptr);
  std::vector<VkPhysicalDevice> devices(device_count);
  vkEnumeratePhysicalDevices(out->instance, &device_count, devices.data());
  // Starting below every rank means any usable device is taken; the strict comparison keeps the
  // first of equal rank, so of two discrete GPUs the first enumerated wins.
  int best_rank = -1;
  for (VkPhysicalDevice physical : devices) {
    auto family = graphics_family(physical);
    if (!family || !has_swapchain(physical)) continue;
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physical, &properties);
    if (power_rank(properties.deviceType) > best_rank) {
      best_rank = power_rank(properties.deviceType);
      out->physical = physical;
      out->queue_family = *family;
    }
  }
  // No device had both a graphics family and the swapchain extension.
  if (!out->physical) return fail("no Vulkan adapter");

  // One queue at full priority.
  float priority = 1.0f;
  VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue_info.queueFamilyIndex = out->queue_family;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;
  // Enabled so the renderer can make swapchains on this device.
  const char *device_extensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
  VkDeviceCreateInfo device_info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  device_info.queueCreateInfoCount = 1;
  device_info.pQueueCreateInfos = &queue_info;
  device_info.enabledExtensionCount = 1;
  device_info.ppEnabledExtensionNames = device_extensions;
  if (vkCreateDevice(out->physical, &device_info, nullptr, &out->device) != VK_SUCCESS)
    return fail("Vulkan device refused");
  // Queue 0 of the chosen family, the only queue asked for.
  vkGetDeviceQueue(out->device, out->queue_family, 0, &out->queue);
  return out;
}

} // namespace ke::gpu
