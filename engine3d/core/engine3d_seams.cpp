// The registry of the faces in engine3d_seams.h.
#include "engine3d/core/engine3d_seams.h"

namespace teskengine {
namespace {

// Holds one process-wide slot for the loader set and one for each service pointer; a later
// registration replaces the earlier one.
ResourceLoaderSet& Loaders() {
  static ResourceLoaderSet loaders;
  return loaders;
}

IMotionRenderServices* g_motionRender = nullptr;
IParticleServices* g_particles = nullptr;

}  // namespace

void RegisterResourceLoaders(const ResourceLoaderSet& loaders) {
  // Copies the three pointers, not the loaders behind them, so whoever registers them must keep
  // them alive while they are in use.
  Loaders() = loaders;
}

const ResourceLoaderSet& GetResourceLoaders() {
  return Loaders();
}

void RegisterMotionRenderServices(IMotionRenderServices* services) {
  g_motionRender = services;
}

IMotionRenderServices* GetMotionRenderServices() {
  return g_motionRender;
}

void RegisterParticleServices(IParticleServices* services) {
  g_particles = services;
}

IParticleServices* GetParticleServices() {
  return g_particles;
}

}  // namespace teskengine
