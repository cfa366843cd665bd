// Vulkan renderer of the toolkit's draw data, on the device of the start-up probe.
#include <SDL.h>
#include <SDL_vulkan.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

#include "gpu/vulkan_device.hpp"
#include "shaders/ui_frag.spv.h"
#include "shaders/ui_vert.spv.h"

namespace ke::gpu {
namespace {

// Two frame slots: while the GPU works through one slot's commands the CPU fills the other, and
// render waits on a slot's fence before reusing it.
constexpr int kFramesInFlight = 2;
// Caps the descriptor pool, so at most this many textures are alive at once; past that, descriptor
// allocation fails and create_texture returns null.
constexpr std::uint32_t kMaxTextures = 4096;

// The GPU side of a Texture; its descriptor set already binds the view with the sampler chosen at
// creation, so drawing needs only this set.
struct VkTexture : Texture {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
};

// A host-visible, coherent buffer kept mapped for its whole life; size is the byte capacity asked
// for, zero while empty.
struct Buffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize size = 0;
  void *mapped = nullptr;
};

// One frame slot: its own command pool and buffer, a fence signalled when its submission finishes,
// a semaphore for the acquired image, and vertex and index buffers sized to the largest frame
// seen.
struct Frame {
  VkCommandPool pool = VK_NULL_HANDLE;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  VkFence done = VK_NULL_HANDLE;
  VkSemaphore image_acquired = VK_NULL_HANDLE;
  Buffer vertices;
  Buffer indices;
  // Serial of the last submission from this slot; zero while nothing was submitted, which marks
  // nothing as completed.
  std::uint64_t serial = 0;
};

// Gives messages such as "vkQueueSubmit failed (VkResult -4)".
Error vk_error(const char *what, VkResult result) {
  return Error::msg(std::string(what) + " failed (VkResult " + std::to_string(static_cast<int>(result)) + ")");
}

class VulkanRenderer final : public Renderer {
public:
  // Only stores; init must succeed before any other call.
  VulkanRenderer(SDL_Window *window, VulkanDevicePtr device, Pacing pacing)
      : window_(window), gpu_(std::move(device)), pacing_(pacing) {}

  // Waits for the device to go idle so nothing destroyed below is still in use; gpu_ is destroyed
  // after this body, so the device and instance outlive every object freed here.
  ~VulkanRenderer() override {
    VkDevice d = gpu_->device;
    vkDeviceWaitIdle(d);
    for (auto *texture : textures_) destroy(texture);
    // Textures released but not yet collected are freed too.
    for (auto &released : released_) destroy(released.texture);
    for (auto &frame : frames_) {
      destroy(frame.vertices);
      destroy(frame.indices);
      vkDestroyFence(d, frame.done, nullptr);
      vkDestroySemaphore(d, frame.image_acquired, nullptr);
      vkDestroyCommandPool(d, frame.pool, nullptr);
    }
    // The swapchain goes before the surface it was made for, which is destroyed last.
    destroy_swapchain();
    vkDestroyCommandPool(d, upload_pool_, nullptr);
    vkDestroyFence(d, upload_fence_, nullptr);
    vkDestroyPipeline(d, pipeline_, nullptr);
    vkDestroyPipelineLayout(d, pipeline_layout_, nullptr);
    vkDestroyRenderPass(d, render_pass_, nullptr);
    vkDestroyDescriptorPool(d, descriptor_pool_, nullptr);
    vkDestroyDescriptorSetLayout(d, set_layout_, nullptr);
    vkDestroySampler(d, linear_, nullptr);
    vkDestroySampler(d, nearest_, nullptr);
    if (surface_) vkDestroySurfaceKHR(gpu_->instance, surface_, nullptr);
  }

  // The order matters: the surface gives the format, the render pass needs the format, the
  // pipeline needs the render pass and set layout, and the framebuffers made with the swapchain
  // need the render pass.
  Status init() {
    if (!SDL_Vulkan_CreateSurface(window_, gpu_->instance, &surface_))
      return fail(std::string("Vulkan surface: ") + SDL_GetError());
    VkBool32 present = VK_FALSE;
    // The probe picked its queue family for graphics only; presenting to this window is checked
    // here.
    vkGetPhysicalDeviceSurfaceSupportKHR(gpu_->physical, gpu_->queue_family, surface_, &present);
    if (!present) return fail("the Vulkan queue cannot present to the window");
    if (auto s = choose_format(); !s) return s;
    if (auto s = create_render_pass(); !s) return s;
    if (auto s = create_descriptors(); !s) return s;
    if (auto s = create_pipeline(); !s) return s;
    if (auto s = create_frames(); !s) return s;
    return create_swapchain();
  }

  Texture *create_texture(std::span<const std::uint8_t> rgba, int width, int height, Sampler sampler) override {
    // Zero or negative sizes are refused before anything is made.
    if (width <= 0 || height <= 0) return nullptr;
    VkDevice d = gpu_->device;
    VkDeviceSize size = static_cast<VkDeviceSize>(width) * height * 4;
    Buffer staging;
    if (!create_buffer(staging, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT)) return nullptr;
    // At most width × height × 4 bytes are copied; premultiplying then runs on the mapped staging
    // copy, so the caller's pixels are never changed.
    std::memcpy(staging.mapped, rgba.data(), std::min<std::size_t>(rgba.size(), size));
    premultiply_rgba({static_cast<std::uint8_t *>(staging.mapped), static_cast<std::size_t>(size)});

    auto *texture = new VkTexture();
    texture->width = width;
    texture->height = height;
    texture->sampler = sampler;
    VkImageCreateInfo image_info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    image_info.imageType = VK_IMAGE_TYPE_2D;
    image_info.format = VK_FORMAT_R8G8B8A8_UNORM;
    image_info.extent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    image_info.mipLevels = 1;
    image_info.arrayLayers = 1;
    image_info.samples = VK_SAMPLE_COUNT_1_BIT;
    image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
    image_info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Each later step runs only if every step before it worked; on failure destroy(texture) frees
    // whatever handles exist, since it checks each one.
    bool ok = vkCreateImage(d, &image_info, nullptr, &texture->image) == VK_SUCCESS;
    if (ok) {
      VkMemoryRequirements req;
      vkGetImageMemoryRequirements(d, texture->image, &req);
      ok = allocate(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, texture->memory) &&
           vkBindImageMemory(d, texture->image, texture->memory, 0) == VK_SUCCESS;
    }
    if (ok) {
      VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
      view_info.image = texture->image;
      view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
      view_info.format = VK_FORMAT_R8G8B8A8_UNORM;
      view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
      ok = vkCreateImageView(d, &view_info, nullptr, &texture->view) == VK_SUCCESS;
    }
    if (ok) {
      VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
      alloc.descriptorPool = descriptor_pool_;
      alloc.descriptorSetCount = 1;
      alloc.pSetLayouts = &set_layout_;
      ok = vkAllocateDescriptorSets(d, &alloc, &texture->set) == VK_SUCCESS;
    }
    if (ok) {
      // The sampler is fixed into the set here, and the layout named is the one upload leaves the
      // image in.
      VkDescriptorImageInfo image{sampler == Sampler::Nearest ? nearest_ : linear_, texture->view,
                                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
      VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      write.dstSet = texture->set;
      write.descriptorCount = 1;
      write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
      write.pImageInfo = &image;
      vkUpdateDescriptorSets(d, 1, &write, 0, nullptr);
      // upload blocks until the copy has finished, so the staging buffer can be destroyed right
      // after.
      ok = upload(staging, *texture);
    }
    destroy(staging);
    if (!ok) {
      destroy(texture);
      return nullptr;
    }
    // Recorded so release_texture and the destructor know which pointers this renderer owns.
    textures_.insert(texture);
    return texture;
  }

  void release_texture(Texture *texture) override {
    auto *vk = static_cast<VkTexture *>(texture);
    // Null, unknown or already released pointers do nothing, so a second release of the same
    // texture is ignored.
    if (!vk || !textures_.erase(vk)) return;
    // Frames up to the one being built now may still draw it.
    released_.push_back({vk, next_serial_});
  }

  Status render(const ImDrawData &data, std::array<float, 4> clear) override {
    VkDevice d = gpu_->device;
    int width = 0;
    int height = 0;
    SDL_Vulkan_GetDrawableSize(window_, &width, &height);
    // A zero drawable size, as when the window is minimised, draws nothing and is not an error.
    if (width <= 0 || height <= 0) return {};
    // Rebuilding on any size change keeps extent_ and the framebuffers equal to the drawable size.
    if (needs_rebuild_ || static_cast<std::uint32_t>(width) != extent_.width ||
        static_cast<std::uint32_t>(height) != extent_.height) {
      if (auto s = create_swapchain(); !s) return s;
      // The surface itself may report a zero extent; then nothing is drawn until it grows.
      if (extent_.width == 0 || extent_.height == 0) return {};
    }

    Frame &frame = frames_[frame_index_];
    // Once this fence is signalled, the slot's previous submission is finished, so its buffers,
    // command pool and acquire semaphore can be reused. Frame fences start signalled, so the first
    // wait on each slot returns at once.
    vkWaitForFences(d, 1, &frame.done, VK_TRUE, UINT64_MAX);
    // max keeps the count from dropping, e.g. when the slot was never submitted and its serial is
    // still 0.
    completed_serial_ = std::max(completed_serial_, frame.serial);
    collect_released();

    std::uint32_t image_index = 0;
    VkResult acquired =
        vkAcquireNextImageKHR(d, swapchain_, UINT64_MAX, frame.image_acquired, VK_NULL_HANDLE, &image_index);
    // Returning before the fence reset leaves the slot's fence signalled, so the next call does
    // not hang on it; the swapchain is rebuilt at that call.
    if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
      needs_rebuild_ = true;
      return {};
    }
    if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR)
      return fail(vk_error("vkAcquireNextImageKHR", acquired));

    // A failure here also returns before the fence reset, with the same effect.
    if (!fill_buffers(frame, data)) return fail("Vulkan vertex buffers");
    // Reset only after every early return above, just before this slot is recorded and submitted
    // again.
    vkResetFences(d, 1, &frame.done);
    // Resets only this slot's own pool, which the fence wait above has made idle.
    vkResetCommandPool(d, frame.pool, 0);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(frame.commands, &begin);
    VkClearValue clear_value{};
    std::memcpy(clear_value.color.float32, clear.data(), sizeof(float) * 4);
    VkRenderPassBeginInfo pass{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    pass.renderPass = render_pass_;
    pass.framebuffer = framebuffers_[image_index];
    pass.renderArea.extent = extent_;
    pass.clearValueCount = 1;
    pass.pClearValues = &clear_value;
    vkCmdBeginRenderPass(frame.commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
    record(frame, data);
    vkCmdEndRenderPass(frame.commands);
    vkEndCommandBuffer(frame.commands);

    // The colour writes wait on the acquired image at the same stage named in the render pass's
    // external dependency.
    VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &frame.image_acquired;
    submit.pWaitDstStageMask = &wait_stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &frame.commands;
    submit.signalSemaphoreCount = 1;
    // A per-image semaphore, not a per-slot one, tells presentation that this particular image is
    // drawn.
    submit.pSignalSemaphores = &render_done_[image_index];
    // The serial is taken here; release_texture records next_serial_, so a texture released after
    // this point waits for the next submitted frame. Example: frames 1 and 2 submitted leaves
    // next_serial_ at 3, and a release now is freed only once the frame with serial 3 has
    // finished.
    frame.serial = next_serial_++;
    if (VkResult r = vkQueueSubmit(gpu_->queue, 1, &submit, frame.done); r != VK_SUCCESS)
      return fail(vk_error("vkQueueSubmit", r));

    VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &render_done_[image_index];
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain_;
    present.pImageIndices = &image_index;
    VkResult presented = vkQueuePresentKHR(gpu_->queue, &present);
    // Suboptimal or out of date still counts as presented; the swapchain is rebuilt at the start
    // of the next render.
    if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR)
      needs_rebuild_ = true;
    else if (presented != VK_SUCCESS)
      return fail(vk_error("vkQueuePresentKHR", presented));
    // Advanced only after a submit and present; the early returns above keep the same slot for the
    // next call.
    frame_index_ = (frame_index_ + 1) % kFramesInFlight;
    return {};
  }

  bool is_vulkan() const override { return true; }

private:
  // A released texture, freed once the frame with this serial has finished.
  struct Released {
    VkTexture *texture;
    std::uint64_t serial;
  };

  void collect_released() {
    // Serials are pushed in rising order, since next_serial_ only grows, so the scan can stop at
    // the first entry not yet finished.
    while (!released_.empty() && released_.front().serial <= completed_serial_) {
      destroy(released_.front().texture);
      released_.pop_front();
    }
  }

  Status choose_format() {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(gpu_->physical, surface_, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(gpu_->physical, surface_, &count, formats.data());
    if (formats.empty()) return fail("the window offers no Vulkan surface format");
    // Colours are blended in gamma space, as the theme's numbers are meant.
    format_ = formats.front();
    for (const auto &f : formats)
      if (f.format == VK_FORMAT_B8G8R8A8_UNORM || f.format == VK_FORMAT_R8G8B8A8_UNORM) {
        format_ = f;
        break;
      }
    return {};
  }

  Status create_render_pass() {
    VkAttachmentDescription color{};
    color.format = format_.format;
    color.samples = VK_SAMPLE_COUNT_1_BIT;
    // Clearing on load from an UNDEFINED layout drops the previous contents each frame; the final
    // layout is the one presentation needs.
    color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    color.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    color.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    color.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    color.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &ref;
    // The layout change and colour writes wait at colour output, the same stage the submit's wait
    // on image_acquired holds back, so the image is not written before it is acquired.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    info.attachmentCount = 1;
    info.pAttachments = &color;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &dependency;
    if (VkResult r = vkCreateRenderPass(gpu_->device, &info, nullptr, &render_pass_); r != VK_SUCCESS)
      return fail(vk_error("vkCreateRenderPass", r));
    return {};
  }

  Status create_descriptors() {
    VkDevice d = gpu_->device;
    VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // The two samplers differ only in filtering; both clamp to the edge.
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.maxLod = 0.25f;
    sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
    vkCreateSampler(d, &sampler, nullptr, &linear_);
    sampler.magFilter = sampler.minFilter = VK_FILTER_NEAREST;
    vkCreateSampler(d, &sampler, nullptr, &nearest_);

    // One combined image sampler at binding 0, read by the fragment shader; every texture gets its
    // own set of this layout.
    VkDescriptorSetLayoutBinding binding{};
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo layout{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    layout.bindingCount = 1;
    layout.pBindings = &binding;
    if (VkResult r = vkCreateDescriptorSetLayout(d, &layout, nullptr, &set_layout_); r != VK_SUCCESS)
      return fail(vk_error("vkCreateDescriptorSetLayout", r));
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kMaxTextures};
    VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // Lets destroy(VkTexture *) return single sets to the pool.
    pool.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    pool.maxSets = kMaxTextures;
    pool.poolSizeCount = 1;
    pool.pPoolSizes = &size;
    if (VkResult r = vkCreateDescriptorPool(d, &pool, nullptr, &descriptor_pool_); r != VK_SUCCESS)
      return fail(vk_error("vkCreateDescriptorPool", r));
    return {};
  }

  Status create_pipeline() {
    VkDevice d = gpu_->device;
    // Four floats for the vertex stage: the scale and offset computed in record.
    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(float) * 4};
    VkPipelineLayoutCreateInfo layout{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout.setLayoutCount = 1;
    layout.pSetLayouts = &set_layout_;
    layout.pushConstantRangeCount = 1;
    layout.pPushConstantRanges = &push;
    if (VkResult r = vkCreatePipelineLayout(d, &layout, nullptr, &pipeline_layout_); r != VK_SUCCESS)
      return fail(vk_error("vkCreatePipelineLayout", r));

    VkShaderModule vert = VK_NULL_HANDLE;
    VkShaderModule frag = VK_NULL_HANDLE;
    VkShaderModuleCreateInfo module{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // codeSize is in bytes, taken from the size of the embedded arrays.
    module.codeSize = sizeof(ke_ui_vert_spv);
    module.pCode = ke_ui_vert_spv;
    vkCreateShaderModule(d, &module, nullptr, &vert);
    module.codeSize = sizeof(ke_ui_frag_spv);
    module.pCode = ke_ui_frag_spv;
    vkCreateShaderModule(d, &module, nullptr, &frag);

    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vert;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = frag;
    stages[1].pName = "main";

    // The layout follows ImDrawVert: position and UV as two floats each, colour as four bytes
    // handed to the shader normalised to 0..1.
    VkVertexInputBindingDescription binding{0, sizeof(ImDrawVert), VK_VERTEX_INPUT_RATE_VERTEX};
    VkVertexInputAttributeDescription attributes[3] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<std::uint32_t>(offsetof(ImDrawVert, pos))},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<std::uint32_t>(offsetof(ImDrawVert, uv))},
        {2, 0, VK_FORMAT_R8G8B8A8_UNORM, static_cast<std::uint32_t>(offsetof(ImDrawVert, col))}};
    VkPipelineVertexInputStateCreateInfo input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    input.vertexBindingDescriptionCount = 1;
    input.pVertexBindingDescriptions = &binding;
    input.vertexAttributeDescriptionCount = 3;
    input.pVertexAttributeDescriptions = attributes;
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Premultiplied blending: the source is added whole and the destination scaled by one minus
    // source alpha, alpha included. Example: source (0.5, 0, 0, 0.5) over destination (0, 0, 1, 1)
    // gives (0.5, 0, 0.5, 1).
    VkPipelineColorBlendAttachmentState blend{};
    blend.blendEnable = VK_TRUE;
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    blend.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blending{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blending.attachmentCount = 1;
    blending.pAttachments = &blend;
    // A zeroed depth state tests and writes nothing; the render pass has no depth attachment.
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    // Viewport and scissor are set in record per frame and per draw, so this pipeline survives
    // swapchain rebuilds.
    VkDynamicState dynamic_states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blending;
    info.pDynamicState = &dynamic;
    info.layout = pipeline_layout_;
    info.renderPass = render_pass_;
    VkResult r = vkCreateGraphicsPipelines(d, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline_);
    // The modules are needed only while the pipeline is created, so they are freed whether or not
    // creation worked.
    vkDestroyShaderModule(d, vert, nullptr);
    vkDestroyShaderModule(d, frag, nullptr);
    if (r != VK_SUCCESS) return fail(vk_error("vkCreateGraphicsPipelines", r));
    return {};
  }

  Status create_frames() {
    VkDevice d = gpu_->device;
    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool.queueFamilyIndex = gpu_->queue_family;
    // Command buffers from these pools are short-lived and recorded once; upload allocates and
    // frees its own from upload_pool_.
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    // The upload fence is made unsignalled, before the signalled flag is set below.
    if (vkCreateCommandPool(d, &pool, nullptr, &upload_pool_) != VK_SUCCESS ||
        vkCreateFence(d, &fence, nullptr, &upload_fence_) != VK_SUCCESS)
      return fail("Vulkan upload objects");
    // Frame fences start signalled so render's first wait on each slot does not block.
    fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    for (auto &frame : frames_) {
      VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
      // A pool per slot lets render reset just that slot's commands.
      if (vkCreateCommandPool(d, &pool, nullptr, &frame.pool) != VK_SUCCESS) return fail("Vulkan command pool");
      alloc.commandPool = frame.pool;
      alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
      alloc.commandBufferCount = 1;
      if (vkAllocateCommandBuffers(d, &alloc, &frame.commands) != VK_SUCCESS ||
          vkCreateFence(d, &fence, nullptr, &frame.done) != VK_SUCCESS ||
          vkCreateSemaphore(d, &semaphore, nullptr, &frame.image_acquired) != VK_SUCCESS)
        return fail("Vulkan frame objects");
    }
    return {};
  }

  // What hangs off the swapchain's images.
  void destroy_image_objects() {
    VkDevice d = gpu_->device;
    for (auto fb : framebuffers_) vkDestroyFramebuffer(d, fb, nullptr);
    for (auto view : views_) vkDestroyImageView(d, view, nullptr);
    // The render-done semaphores are indexed by image, so they go with the images.
    for (auto s : render_done_) vkDestroySemaphore(d, s, nullptr);
    framebuffers_.clear();
    views_.clear();
    render_done_.clear();
  }

  void destroy_swapchain() {
    destroy_image_objects();
    // Null once gone, so a second call and the destructor skip it.
    if (swapchain_) vkDestroySwapchainKHR(gpu_->device, swapchain_, nullptr);
    swapchain_ = VK_NULL_HANDLE;
  }

  Status create_swapchain() {
    VkDevice d = gpu_->device;
    // Waits for all frames so no framebuffer, view or semaphore destroyed below is still in use.
    vkDeviceWaitIdle(d);
    VkSurfaceCapabilitiesKHR caps;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu_->physical, surface_, &caps);
    int width = 0;
    int height = 0;
    SDL_Vulkan_GetDrawableSize(window_, &width, &height);
    VkExtent2D extent = caps.currentExtent;
    // A current extent of UINT32_MAX means the swapchain decides the size; the drawable size is
    // then clamped to the allowed range, e.g. 5000 wide with a maximum of 4096 gives 4096.
    if (extent.width == UINT32_MAX) {
      extent.width = std::clamp<std::uint32_t>(width, caps.minImageExtent.width, caps.maxImageExtent.width);
      extent.height = std::clamp<std::uint32_t>(height, caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    // The old swapchain is kept to be handed to vkCreateSwapchainKHR; needs_rebuild_ is cleared
    // even when the extent turns out zero.
    VkSwapchainKHR old = swapchain_;
    swapchain_ = VK_NULL_HANDLE;
    destroy_image_objects();
    extent_ = extent;
    needs_rebuild_ = false;
    // A zero extent leaves no swapchain and empty image lists; render checks extent_ and skips
    // drawing until the next rebuild.
    if (extent.width == 0 || extent.height == 0) {
      if (old) vkDestroySwapchainKHR(d, old, nullptr);
      return {};
    }

    // At least two images, capped by maxImageCount when it is non-zero, as zero means no cap: a
    // minimum of 3 gives 3, a minimum of 1 gives 2.
    std::uint32_t image_count = std::max<std::uint32_t>(caps.minImageCount, 2);
    if (caps.maxImageCount) image_count = std::min(image_count, caps.maxImageCount);
    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = surface_;
    info.minImageCount = image_count;
    info.imageFormat = format_.format;
    info.imageColorSpace = format_.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    // Opaque when offered, else the lowest supported bit: x & -x keeps only the lowest set bit,
    // e.g. 0b1010 gives 0b0010.
    info.compositeAlpha =
        (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
            ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
            : static_cast<VkCompositeAlphaFlagBitsKHR>(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);
    info.presentMode = present_mode();
    info.clipped = VK_TRUE;
    info.oldSwapchain = old;
    VkResult r = vkCreateSwapchainKHR(d, &info, nullptr, &swapchain_);
    // The old swapchain is destroyed whether or not the new one was made.
    if (old) vkDestroySwapchainKHR(d, old, nullptr);
    if (r != VK_SUCCESS) return fail(vk_error("vkCreateSwapchainKHR", r));

    std::uint32_t count = 0;
    vkGetSwapchainImagesKHR(d, swapchain_, &count, nullptr);
    std::vector<VkImage> images(count);
    vkGetSwapchainImagesKHR(d, swapchain_, &count, images.data());
    // One view, framebuffer and render-done semaphore per image, in image order, so the
    // image_index from acquiring picks all three.
    for (VkImage image : images) {
      VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
      view_info.image = image;
      view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
      view_info.format = format_.format;
      view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
      VkImageView view = VK_NULL_HANDLE;
      if (vkCreateImageView(d, &view_info, nullptr, &view) != VK_SUCCESS) return fail("Vulkan swapchain view");
      views_.push_back(view);
      VkFramebufferCreateInfo fb_info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
      fb_info.renderPass = render_pass_;
      fb_info.attachmentCount = 1;
      fb_info.pAttachments = &view;
      fb_info.width = extent.width;
      fb_info.height = extent.height;
      fb_info.layers = 1;
      VkFramebuffer fb = VK_NULL_HANDLE;
      if (vkCreateFramebuffer(d, &fb_info, nullptr, &fb) != VK_SUCCESS) return fail("Vulkan framebuffer");
      framebuffers_.push_back(fb);
      VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
      VkSemaphore done = VK_NULL_HANDLE;
      vkCreateSemaphore(d, &semaphore, nullptr, &done);
      render_done_.push_back(done);
    }
    return {};
  }

  // FIFO is always there; an unpaced run takes a mode that never waits for the
  // display when the surface has one.
  VkPresentModeKHR present_mode() const {
    if (pacing_ == Pacing::Display) return VK_PRESENT_MODE_FIFO_KHR;
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(gpu_->physical, surface_, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(gpu_->physical, surface_, &count, modes.data());
    // IMMEDIATE is tried before MAILBOX; FIFO is the fallback.
    for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR})
      if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) return wanted;
    return VK_PRESENT_MODE_FIFO_KHR;
  }

  bool allocate(const VkMemoryRequirements &req, VkMemoryPropertyFlags wanted, VkDeviceMemory &memory) {
    VkPhysicalDeviceMemoryProperties props;
    vkGetPhysicalDeviceMemoryProperties(gpu_->physical, &props);
    for (std::uint32_t i = 0; i < props.memoryTypeCount; ++i) {
      // Takes the first type the resource's mask allows whose flags hold every wanted bit, e.g.
      // memoryTypeBits 0b0110 allows only types 1 and 2. False when none fits or the allocation
      // fails.
      if ((req.memoryTypeBits & (1u << i)) && (props.memoryTypes[i].propertyFlags & wanted) == wanted) {
        VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        info.allocationSize = req.size;
        info.memoryTypeIndex = i;
        return vkAllocateMemory(gpu_->device, &info, nullptr, &memory) == VK_SUCCESS;
      }
    }
    return false;
  }

  bool create_buffer(Buffer &buffer, VkDeviceSize size, VkBufferUsageFlags usage) {
    VkDevice d = gpu_->device;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(d, &info, nullptr, &buffer.buffer) != VK_SUCCESS) return false;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(d, buffer.buffer, &req);
    // Coherent memory mapped once and kept mapped, so writes through mapped need no flush.
    if (!allocate(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, buffer.memory) ||
        vkBindBufferMemory(d, buffer.buffer, buffer.memory, 0) != VK_SUCCESS ||
        vkMapMemory(d, buffer.memory, 0, VK_WHOLE_SIZE, 0, &buffer.mapped) != VK_SUCCESS) {
      // Frees whatever was made before the failing step.
      destroy(buffer);
      return false;
    }
    // Set only on success; a failed buffer keeps size 0, so the next fill_buffers tries again.
    buffer.size = size;
    return true;
  }

  void destroy(Buffer &buffer) {
    VkDevice d = gpu_->device;
    if (buffer.mapped) vkUnmapMemory(d, buffer.memory);
    if (buffer.buffer) vkDestroyBuffer(d, buffer.buffer, nullptr);
    if (buffer.memory) vkFreeMemory(d, buffer.memory, nullptr);
    // Resetting to empty makes a repeated destroy do nothing and leaves size at zero.
    buffer = {};
  }

  void destroy(VkTexture *texture) {
    VkDevice d = gpu_->device;
    // Each handle is checked, so a texture half made by create_texture can be passed here; the
    // pool's free flag allows freeing the set.
    if (texture->set) vkFreeDescriptorSets(d, descriptor_pool_, 1, &texture->set);
    if (texture->view) vkDestroyImageView(d, texture->view, nullptr);
    if (texture->image) vkDestroyImage(d, texture->image, nullptr);
    if (texture->memory) vkFreeMemory(d, texture->memory, nullptr);
    delete texture;
  }

  // Copies the staging pixels into the image and waits until the copy is done, so
  // the texture can be drawn as soon as it is handed out.
  bool upload(const Buffer &staging, VkTexture &texture) {
    VkDevice d = gpu_->device;
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = upload_pool_;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(d, &alloc, &cmd) != VK_SUCCESS) return false;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = texture.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // First barrier: from UNDEFINED, dropping any contents, to the copy's destination layout
    // before the transfer writes.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {static_cast<std::uint32_t>(texture.width), static_cast<std::uint32_t>(texture.height), 1};
    vkCmdCopyBufferToImage(cmd, staging.buffer, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // Second barrier: after the copy, to the read-only layout named in the descriptor, before any
    // fragment shader reads it.
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    vkEndCommandBuffer(cmd);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    // Reset before each submit, since the previous upload left the fence signalled.
    vkResetFences(d, 1, &upload_fence_);
    bool ok = vkQueueSubmit(gpu_->queue, 1, &submit, upload_fence_) == VK_SUCCESS &&
              vkWaitForFences(d, 1, &upload_fence_, VK_TRUE, UINT64_MAX) == VK_SUCCESS;
    // The command buffer is freed whether or not the submit or wait worked.
    vkFreeCommandBuffers(d, upload_pool_, 1, &cmd);
    return ok;
  }

  bool fill_buffers(Frame &frame, const ImDrawData &data) {
    VkDeviceSize vertex_bytes = static_cast<VkDeviceSize>(data.TotalVtxCount) * sizeof(ImDrawVert);
    VkDeviceSize index_bytes = static_cast<VkDeviceSize>(data.TotalIdxCount) * sizeof(ImDrawIdx);
    // An empty frame touches no buffers; record returns early on it as well.
    if (vertex_bytes == 0) return true;
    // Grows to 1.5 times the need, e.g. 2000 bytes needed gives a 3000-byte buffer, so slightly
    // bigger frames reuse it; buffers never shrink. Only this slot's buffers are replaced, which
    // the fence wait in render has made idle.
    if (frame.vertices.size < vertex_bytes) {
      destroy(frame.vertices);
      if (!create_buffer(frame.vertices, vertex_bytes * 3 / 2, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT)) return false;
    }
    if (frame.indices.size < index_bytes) {
      destroy(frame.indices);
      if (!create_buffer(frame.indices, index_bytes * 3 / 2, VK_BUFFER_USAGE_INDEX_BUFFER_BIT)) return false;
    }
    auto *vtx = static_cast<ImDrawVert *>(frame.vertices.mapped);
    auto *idx = static_cast<ImDrawIdx *>(frame.indices.mapped);
    // Lists are packed back to back in list order; record adds offsets in the same order.
    for (int n = 0; n < data.CmdListsCount; ++n) {
      const ImDrawList *list = data.CmdLists[n];
      std::memcpy(vtx, list->VtxBuffer.Data, list->VtxBuffer.Size * sizeof(ImDrawVert));
      std::memcpy(idx, list->IdxBuffer.Data, list->IdxBuffer.Size * sizeof(ImDrawIdx));
      vtx += list->VtxBuffer.Size;
      idx += list->IdxBuffer.Size;
    }
    return true;
  }

  void record(Frame &frame, const ImDrawData &data) {
    if (data.TotalVtxCount == 0) return;
    VkCommandBuffer cmd = frame.commands;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
    VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &frame.vertices.buffer, &offset);
    // The index type follows the toolkit's compile-time index size.
    vkCmdBindIndexBuffer(cmd, frame.indices.buffer, 0,
                         sizeof(ImDrawIdx) == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
    // The viewport covers the whole swapchain image.
    VkViewport viewport{0, 0, static_cast<float>(extent_.width), static_cast<float>(extent_.height), 0, 1};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    // Maps display coordinates to -1..1: x × push[0] + push[2] gives -1 at DisplayPos.x and +1 at
    // DisplayPos.x + DisplaySize.x. Example: DisplayPos (0, 0) and size (800, 600) give scale
    // (0.0025, 0.00333) and offset (-1, -1).
    float push[4] = {2.0f / data.DisplaySize.x, 2.0f / data.DisplaySize.y,
                     -1.0f - data.DisplayPos.x * (2.0f / data.DisplaySize.x),
                     -1.0f - data.DisplayPos.y * (2.0f / data.DisplaySize.y)};
    vkCmdPushConstants(cmd, pipeline_layout_, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof push, push);

    ImVec2 clip_off = data.DisplayPos;
    ImVec2 clip_scale = data.FramebufferScale;
    std::uint32_t global_vtx = 0;
    std::uint32_t global_idx = 0;
    VkDescriptorSet bound = VK_NULL_HANDLE;
    for (int n = 0; n < data.CmdListsCount; ++n) {
      const ImDrawList *list = data.CmdLists[n];
      for (const ImDrawCmd &c : list->CmdBuffer) {
        if (c.UserCallback) {
          // The toolkit's reset marker is a special value, not a function, so it is never called;
          // any other callback runs while recording.
          if (c.UserCallback != ImDrawCallback_ResetRenderState) c.UserCallback(list, &c);
          continue;
        }
        // Turns the clip rectangle from display coordinates into framebuffer pixels, cut to the
        // image. Example: ClipRect (10, 20, 110, 70), DisplayPos (0, 0), scale 2 gives a scissor
        // at (20, 40) of 200 × 100.
        float x0 = std::max((c.ClipRect.x - clip_off.x) * clip_scale.x, 0.0f);
        float y0 = std::max((c.ClipRect.y - clip_off.y) * clip_scale.y, 0.0f);
        float x1 = std::min((c.ClipRect.z - clip_off.x) * clip_scale.x, static_cast<float>(extent_.width));
        float y1 = std::min((c.ClipRect.w - clip_off.y) * clip_scale.y, static_cast<float>(extent_.height));
        // Empty or fully off-screen rectangles draw nothing.
        if (x1 <= x0 || y1 <= y0) continue;
        auto *texture = static_cast<VkTexture *>(static_cast<Texture *>(c.GetTexID()));
        // Commands without a texture are skipped.
        if (!texture) continue;
        // Rebinds only when the set changes between consecutive commands.
        if (texture->set != bound) {
          vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout_, 0, 1, &texture->set, 0,
                                  nullptr);
          bound = texture->set;
        }
        VkRect2D scissor{{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)},
                         {static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)}};
        vkCmdSetScissor(cmd, 0, 1, &scissor);
        // IdxOffset and VtxOffset count within one list; the global offsets add the sizes of
        // earlier lists, matching how fill_buffers packed them.
        vkCmdDrawIndexed(cmd, c.ElemCount, 1, c.IdxOffset + global_idx,
                         static_cast<std::int32_t>(c.VtxOffset + global_vtx), 0);
      }
      global_vtx += list->VtxBuffer.Size;
      global_idx += list->IdxBuffer.Size;
    }
  }

  SDL_Window *window_;
  VulkanDevicePtr gpu_;
  Pacing pacing_;
  VkSurfaceKHR surface_ = VK_NULL_HANDLE;
  VkSurfaceFormatKHR format_{};
  VkRenderPass render_pass_ = VK_NULL_HANDLE;
  VkSampler linear_ = VK_NULL_HANDLE;
  VkSampler nearest_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
  VkDescriptorPool descriptor_pool_ = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  VkCommandPool upload_pool_ = VK_NULL_HANDLE;
  VkFence upload_fence_ = VK_NULL_HANDLE;
  VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
  // Zero while the surface has no size; render then skips drawing.
  VkExtent2D extent_{};
  // Set when acquiring or presenting reports the swapchain out of date or suboptimal.
  bool needs_rebuild_ = false;
  std::vector<VkImageView> views_;
  std::vector<VkFramebuffer> framebuffers_;
  // Indexed by swapchain image, unlike the per-slot acquire semaphores.
  std::vector<VkSemaphore> render_done_;
  Frame frames_[kFramesInFlight];
  int frame_index_ = 0;
  // Starts at 1, so a slot serial of 0 means never submitted.
  std::uint64_t next_serial_ = 1;
  std::uint64_t completed_serial_ = 0;
  // Every texture handed out and not yet released.
  std::set<VkTexture *> textures_;
  // Oldest release first, in rising serial order.
  std::deque<Released> released_;
};

} // namespace

Result<std::unique_ptr<Renderer>> create_vulkan_renderer(SDL_Window *window, VulkanDevicePtr device, Pacing pacing) {
  auto renderer = std::make_unique<VulkanRenderer>(window, std::move(device), pacing);
  // On failure the unique_ptr destroys the partly built renderer; its destructor meets handles
  // still null, which Vulkan destroy calls accept.
  if (auto status = renderer->init(); !status) return std::unexpected(status.error());
  return std::unique_ptr<Renderer>(std::move(renderer));
}

} // namespace ke::gpu
