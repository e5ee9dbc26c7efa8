// Shared objects through dlopen / dlsym, native calls through libffi.
#include "platform/shared_library.h"

#include <dlfcn.h>
#include <ffi.h>
#include <link.h>

#include <cstring>

namespace platform {
namespace {

struct ModuleSearch {
  const std::string* wanted[2];
  std::string path;
};

// Matches the file name part of each loaded object against the wanted names.
int MatchLoadedObject(struct dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
  const char* base = std::strrchr(info->dlpi_name, '/');
  base = base != nullptr ? base + 1 : info->dlpi_name;
  for (const std::string* name : search->wanted) {
    if (*name == base) {
      search->path = info->dlpi_name;
      return 1;
    }
  }
  return 0;
}

ffi_type* FfiTypeOf(NativeType type) {
  switch (type) {
    case NativeType::kVoid:
      return &ffi_type_void;
    case NativeType::kInt32:
      return &ffi_type_sint32;
    case NativeType::kFloat:
      return &ffi_type_float;
    case NativeType::kPointer:
      return &ffi_type_pointer;
  }
  return nullptr;
}

// A lookup takes no reference of its own (dlopen with RTLD_NOLOAD adds one): the handle stays
// valid while whoever loaded the module keeps it, and freeing that one unloads the module.
void* Borrowed(void* handle) {
  if (handle != nullptr) dlclose(handle);
  return handle;
}

}  // namespace

void* HoldLoadedModule(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return nullptr;
  }
  const std::string lib_name = "lib" + name + ".so";
  const std::string plain_name = name + ".so";
  // A bare name matches a loaded object's soname or the name it was opened by.
  for (const std::string* candidate : {&lib_name, &plain_name}) {
    if (void* handle = dlopen(candidate->c_str(), RTLD_NOW | RTLD_NOLOAD)) return handle;
  }
  // An object opened by its path, without a soname of that name: match the file name.
  ModuleSearch search{{&lib_name, &plain_name}, {}};
  if (dl_iterate_phdr(MatchLoadedObject, &search) != 0 && !search.path.empty()) {
    return dlopen(search.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  return nullptr;
}

void* FindLoadedModule(const std::string& name) {
  return Borrowed(HoldLoadedModule(name));
}

void* OpenModule(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void CloseModule(void* module) {
  if (module != nullptr) dlclose(module);
}

void* FindExport(void* module, const std::string& name) {
  if (module == nullptr || name.empty()) return nullptr;
  return dlsym(module, name.c_str());
}

bool CallNative(void* fn, const NativeArg* args, int count, NativeType result, uint64_t& out) {
  out = 0;
  if (fn == nullptr || count < 0 || count > kMaxNativeArgs || (count > 0 && args == nullptr)) {
    return false;
  }
  ffi_type* types[kMaxNativeArgs];
  void* values[kMaxNativeArgs];
  // Each argument's value in its own C type, where libffi reads it from.
  int32_t ints[kMaxNativeArgs];
  float floats[kMaxNativeArgs];
  void* pointers[kMaxNativeArgs];
  for (int i = 0; i < count; ++i) {
    const uint32_t low = uint32_t(args[i].value);
    switch (args[i].type) {
      case NativeType::kInt32:
        ints[i] = int32_t(low);
        values[i] = &ints[i];
        break;
      case NativeType::kFloat:
        std::memcpy(&floats[i], &low, sizeof(float));
        values[i] = &floats[i];
        break;
      case NativeType::kPointer:
        pointers[i] = reinterpret_cast<void*>(uintptr_t(args[i].value));
        values[i] = &pointers[i];
        break;
      case NativeType::kVoid:
      default:
        return false;
    }
    types[i] = FfiTypeOf(args[i].type);
  }
  ffi_type* result_type = FfiTypeOf(result);
  if (result_type == nullptr) return false;
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(count), result_type, types) != FFI_OK) {
    return false;
  }
  // Integral results narrower than a register come back widened to ffi_arg.
  union {
    ffi_arg integer;
    float real;
    void* pointer;
    uint64_t raw;
  } ret{};
  ffi_call(&cif, FFI_FN(fn), &ret, values);
  switch (result) {
    case NativeType::kVoid:
      out = 0;
      break;
    case NativeType::kInt32:
      out = uint32_t(ret.integer);
      break;
    case NativeType::kFloat: {
      uint32_t bits;
      std::memcpy(&bits, &ret.real, sizeof bits);
      out = bits;
      break;
    }
    case NativeType::kPointer:
      out = uint64_t(uintptr_t(ret.pointer));
      break;
  }
  return true;
}

}  // namespace platform
