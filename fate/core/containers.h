// State containers of the fate model.
//
// Every model quantity that varies over segments, sediment layers or compounds,
// or that can be printed as a time series, lives in one of the seven container
// kinds below. A container owns its values in one contiguous block together
// with the sizes it was allocated for and the flags Initialised, Print and
// PrintChecked. Sizes come from the run's Dimensions at the moment of
// allocation: NumSeg from the water body, NumLay from the sediment profile,
// NumCompounds from the compounds list. A later change of a size reaches a
// container only when it is allocated again.
//
// Index ranges:
//   SegVal            segment 0 .. NumSeg (0 is the upstream boundary)
//   LayVal            layer   0 .. NumLay
//   CompoundVal       compound 1 .. NumCompounds
//   SegCompoundVal    segment 1 .. NumSeg,  compound 1 .. NumCompounds
//   LayCompoundVal    layer   1 .. NumLay,  compound 1 .. NumCompounds
//   LaySegCompoundVal layer 1 .. NumLay, segment 1 .. NumSeg, compound 1 .. NumCompounds
// Multi-index operations always take layer, segment, compound in that order.
//
// Get and Set sit in the innermost loops of the solvers: they do the
// Initialised test and the indexed access, nothing more. A container that has
// no storage yet is allocated (zeroed) by its first Get or Set. Indices are
// checked only in the checked (Debug) build, where an index outside the
// container throws std::out_of_range.
//
// Storage order is compound-major, so one compound's values are contiguous:
//   SegCompoundVal    [(iCmp-1)*NumSeg + (iSeg-1)]
//   LayCompoundVal    [(iCmp-1)*NumLay + (iLay-1)]
//   LaySegCompoundVal [((iCmp-1)*NumSeg + (iSeg-1))*NumLay + (iLay-1)]
// and the span views hand the solvers one compound's segments, one compound's
// layers, or the layer column under one segment.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mu {
class KeywordFile;
}

namespace fate {

// Sizes of the run that the containers are allocated with. Owned by the run
// context; the water body, the sediment profile and the compounds list set
// their size when they know it. Zero until then.
struct Dimensions {
  int NumSeg = 0;
  int NumLay = 0;
  int NumCompounds = 0;
};

namespace detail {

#if defined(DRESKA_CHECKED) && DRESKA_CHECKED
inline constexpr bool kCheckedBuild = true;
#else
inline constexpr bool kCheckedBuild = false;
#endif

// Throws std::out_of_range naming the container kind, the index and its range.
[[noreturn]] void IndexFault(const char* kind, const char* index_name, int index, int lo,
                             int hi);

inline void CheckIndex([[maybe_unused]] const char* kind, [[maybe_unused]] const char* index_name,
                       [[maybe_unused]] int index, [[maybe_unused]] int lo,
                       [[maybe_unused]] int hi) {
  if constexpr (kCheckedBuild) {
    if (index < lo || index > hi) [[unlikely]]
      IndexFault(kind, index_name, index, lo, hi);
  }
}

inline std::size_t Extent(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// Storage and flags shared by the array kinds.
class ArrayStore {
 public:
  ArrayStore() = default;
  explicit ArrayStore(const Dimensions& dims) : dims_(&dims) {}

  // Binds the container to the run's sizes (used by later allocations).
  void Bind(const Dimensions& dims) { dims_ = &dims; }

  bool Initialised() const { return initialised_; }
  bool Print = false;
  bool PrintChecked = false;

 protected:
  int DimSeg() const { return dims_ ? dims_->NumSeg : 0; }
  int DimLay() const { return dims_ ? dims_->NumLay : 0; }
  int DimCompounds() const { return dims_ ? dims_->NumCompounds : 0; }
  void Fresh(std::size_t n) {
    // assign() keeps an existing block when it is large enough, so a module
    // that resets a quantity every loop does not reallocate.
    value_.assign(n, 0.0);
    initialised_ = true;
  }
  void Release() {
    value_.clear();
    value_.shrink_to_fit();
    initialised_ = false;
  }

  const Dimensions* dims_ = nullptr;
  std::vector<double> value_;
  bool initialised_ = false;
};

}  // namespace detail

// One value; initialised (to 0) by its first Get or Set.
class ScalarVal {
 public:
  // InitScalarVal: value 0, both print flags false, Initialised true.
  void Init() {
    value_ = 0.0;
    Print = false;
    PrintChecked = false;
    initialised_ = true;
  }
  double Get() {
    if (!initialised_) [[unlikely]]
      Init();
    return value_;
  }
  void Set(double value) {
    if (!initialised_) [[unlikely]]
      Init();
    value_ = value;
  }
  bool Initialised() const { return initialised_; }
  bool Print = false;
  bool PrintChecked = false;

 private:
  double value_ = 0.0;
  bool initialised_ = false;
};

// Values over segments 0 .. NumSeg.
class SegVal : public detail::ArrayStore {
 public:
  using ArrayStore::ArrayStore;

  // Fresh zeroed storage for the current NumSeg; both print flags false.
  void Alloc() {
    num_seg_ = DimSeg() < 0 ? 0 : DimSeg();
    Fresh(detail::Extent(DimSeg() + 1));
    Print = false;
    PrintChecked = false;
  }
  // Releases the storage; the print flags are kept.
  void Free() {
    if (!initialised_) return;
    Release();
    num_seg_ = 0;
  }
  double Get(int iSeg) {
    if (!initialised_) [[unlikely]]
      Alloc();
    detail::CheckIndex("SegVal", "segment", iSeg, 0, Top());
    return value_[static_cast<std::size_t>(iSeg)];
  }
  void Set(int iSeg, double value) {
    if (!initialised_) [[unlikely]]
      Alloc();
    detail::CheckIndex("SegVal", "segment", iSeg, 0, Top());
    value_[static_cast<std::size_t>(iSeg)] = value;
  }
  // All values; element i is segment i.
  std::span<double> Values() { return value_; }
  std::span<const double> Values() const { return value_; }
  int NumSeg() const { return num_seg_; }

 private:
  int Top() const { return static_cast<int>(value_.size()) - 1; }
  int num_seg_ = 0;  // size recorded at allocation
};

// Values over sediment layers 0 .. NumLay.
class LayVal : public detail::ArrayStore {
 public:
  using ArrayStore::ArrayStore;

  void Alloc() {
    num_lay_ = DimLay() < 0 ? 0 : DimLay();
    Fresh(detail::Extent(DimLay() + 1));
    Print = false;
    PrintChecked = false;
  }
  void Free() {
    if (!initialised_) return;
    Release();
    num_lay_ = 0;
  }
  double Get(int iLay) {
    if (!initialised_) [[unlikely]]
      Alloc();
    detail::CheckIndex("LayVal", "layer", iLay, 0, Top());
    return value_[static_cast<std::size_t>(iLay)];
  }
  void Set(int iLay, double value) {
    if (!initialised_) [[unlikely]]
      Alloc();
    detail::CheckIndex("LayVal", "layer", iLay, 0, Top());
    value_[static_cast<std::size_t>(iLay)] = value;
  }
  // All values; element i is layer i.
  std::span<double> Values() { return value_; }
  std::span<const double> Values() const { return value_; }
  int NumLay() const { return num_lay_; }

 private:
  int Top() const { return static_cast<int>(value_.size()) - 1; }
  int num_lay_ = 0;
};

// Values over compounds 1 .. NumCompounds, with the time they belong to.
class CompoundVal : public detail::ArrayStore {
 public:
  using ArrayStore::ArrayStore;

  // Fresh zeroed storage; PrintChecked false, Print and TimVal kept.
  void Alloc() {
    num_cmp_ = DimCompounds() < 0 ? 0 : DimCompounds();
    Fresh(detail::Extent(num_cmp_));
    PrintChecked = false;
  }
  void Free() {
    if (!initialised_) return;
    Release();
    num_cmp_ = 0;
  }
  double Get(int iCmp) {
    if (!initialised_) [[unlikely]]
      Alloc();
    detail::CheckIndex("CompoundVal", "compound", iCmp, 1, num_cmp_);
    return value_[static_cast<std::size_t>(iCmp - 1)];
  }
  void Set(int iCmp, double value) {
    if (!initialised_) [[unlikely]]
      Alloc();
    detail::CheckIndex("CompoundVal", "compound", iCmp, 1, num_cmp_);
    value_[static_cast<std::size_t>(iCmp - 1)] = value;
  }
  // All values; element k-1 is compound k.
  std::span<double> Values() { return value_; }
  std::span<const double> Values() const { return value_; }
  int NumCompounds() const { return num_cmp_; }

  double TimVal = 0.0;  // day number the values belong to; set by the owner

 private:
  int num_cmp_ = 0;
};

// Values over segments 1 .. NumSeg by compounds 1 .. NumCompounds.
class SegCompoundVal : public detail::ArrayStore {
 public:
  using ArrayStore::ArrayStore;

  void Alloc() {
    num_seg_ = DimSeg() < 0 ? 0 : DimSeg();
    num_cmp_ = DimCompounds() < 0 ? 0 : DimCompounds();
    Fresh(detail::Extent(num_seg_) * detail::Extent(num_cmp_));
    PrintChecked = false;
  }
  void Free() {
    if (!initialised_) return;
    Release();
    num_seg_ = 0;
    num_cmp_ = 0;
  }
  double Get(int iSeg, int iCmp) {
    if (!initialised_) [[unlikely]]
      Alloc();
    return value_[Index(iSeg, iCmp)];
  }
  void Set(int iSeg, int iCmp, double value) {
    if (!initialised_) [[unlikely]]
      Alloc();
    value_[Index(iSeg, iCmp)] = value;
  }
  // Segments 1 .. NumSeg of one compound; element i-1 is segment i.
  std::span<double> Segments(int iCmp) {
    if (!initialised_) [[unlikely]]
      Alloc();
    detail::CheckIndex("SegCompoundVal", "compound", iCmp, 1, num_cmp_);
    return std::span<double>(value_).subspan(Row(iCmp), detail::Extent(num_seg_));
  }
  std::span<const double> Segments(int iCmp) const {
    detail::CheckIndex("SegCompoundVal", "compound", iCmp, 1, num_cmp_);
    return std::span<const double>(value_).subspan(Row(iCmp), detail::Extent(num_seg_));
  }
  std::span<double> Values() { return value_; }
  std::span<const double> Values() const { return value_; }
  int NumSeg() const { return num_seg_; }
  int NumCompounds() const { return num_cmp_; }

  double TimVal = 0.0;

 private:
  std::size_t Row(int iCmp) const {
    return static_cast<std::size_t>(iCmp - 1) * detail::Extent(num_seg_);
  }
  std::size_t Index(int iSeg, int iCmp) const {
    detail::CheckIndex("SegCompoundVal", "segment", iSeg, 1, num_seg_);
    detail::CheckIndex("SegCompoundVal", "compound", iCmp, 1, num_cmp_);
    return Row(iCmp) + static_cast<std::size_t>(iSeg - 1);
  }
  int num_seg_ = 0;
  int num_cmp_ = 0;
};

// Values over layers 1 .. NumLay by compounds 1 .. NumCompounds.
class LayCompoundVal : public detail::ArrayStore {
 public:
  using ArrayStore::ArrayStore;

  void Alloc() {
    num_lay_ = DimLay() < 0 ? 0 : DimLay();
    num_cmp_ = DimCompounds() < 0 ? 0 : DimCompounds();
    Fresh(detail::Extent(num_lay_) * detail::Extent(num_cmp_));
    PrintChecked = false;
  }
  void Free() {
    if (!initialised_) return;
    Release();
    num_lay_ = 0;
    num_cmp_ = 0;
  }
  double Get(int iLay, int iCmp) {
    if (!initialised_) [[unlikely]]
      Alloc();
    return value_[Index(iLay, iCmp)];
  }
  void Set(int iLay, int iCmp, double value) {
    if (!initialised_) [[unlikely]]
      Alloc();
    value_[Index(iLay, iCmp)] = value;
  }
  // Layers 1 .. NumLay of one compound; element i-1 is layer i.
  std::span<double> Layers(int iCmp) {
    if (!initialised_) [[unlikely]]
      Alloc();
    detail::CheckIndex("LayCompoundVal", "compound", iCmp, 1, num_cmp_);
    return std::span<double>(value_).subspan(Row(iCmp), detail::Extent(num_lay_));
  }
  std::span<const double> Layers(int iCmp) const {
    detail::CheckIndex("LayCompoundVal", "compound", iCmp, 1, num_cmp_);
    return std::span<const double>(value_).subspan(Row(iCmp), detail::Extent(num_lay_));
  }
  std::span<double> Values() { return value_; }
  std::span<const double> Values() const { return value_; }
  int NumLay() const { return num_lay_; }
  int NumCompounds() const { return num_cmp_; }

  double TimVal = 0.0;

 private:
  std::size_t Row(int iCmp) const {
    return static_cast<std::size_t>(iCmp - 1) * detail::Extent(num_lay_);
  }
  std::size_t Index(int iLay, int iCmp) const {
    detail::CheckIndex("LayCompoundVal", "layer", iLay, 1, num_lay_);
    detail::CheckIndex("LayCompoundVal", "compound", iCmp, 1, num_cmp_);
    return Row(iCmp) + static_cast<std::size_t>(iLay - 1);
  }
  int num_lay_ = 0;
  int num_cmp_ = 0;
};

// Values over layers 1 .. NumLay by segments 1 .. NumSeg by compounds
// 1 .. NumCompounds. The layers under one segment are contiguous.
class LaySegCompoundVal : public detail::ArrayStore {
 public:
  using ArrayStore::ArrayStore;

  void Alloc() {
    num_lay_ = DimLay() < 0 ? 0 : DimLay();
    num_seg_ = DimSeg() < 0 ? 0 : DimSeg();
    num_cmp_ = DimCompounds() < 0 ? 0 : DimCompounds();
    Fresh(detail::Extent(num_lay_) * detail::Extent(num_seg_) * detail::Extent(num_cmp_));
    PrintChecked = false;
  }
  void Free() {
    if (!initialised_) return;
    Release();
    num_lay_ = 0;
    num_seg_ = 0;
    num_cmp_ = 0;
  }
  double Get(int iLay, int iSeg, int iCmp) {
    if (!initialised_) [[unlikely]]
      Alloc();
    return value_[Index(iLay, iSeg, iCmp)];
  }
  void Set(int iLay, int iSeg, int iCmp, double value) {
    if (!initialised_) [[unlikely]]
      Alloc();
    value_[Index(iLay, iSeg, iCmp)] = value;
  }
  // The sediment column under one segment for one compound: layers 1 .. NumLay,
  // element i-1 is layer i.
  std::span<double> Layers(int iSeg, int iCmp) {
    if (!initialised_) [[unlikely]]
      Alloc();
    return std::span<double>(value_).subspan(Column(iSeg, iCmp), detail::Extent(num_lay_));
  }
  std::span<const double> Layers(int iSeg, int iCmp) const {
    return std::span<const double>(value_).subspan(Column(iSeg, iCmp), detail::Extent(num_lay_));
  }
  std::span<double> Values() { return value_; }
  std::span<const double> Values() const { return value_; }
  int NumLay() const { return num_lay_; }
  int NumSeg() const { return num_seg_; }
  int NumCompounds() const { return num_cmp_; }

  double TimVal = 0.0;

 private:
  std::size_t Column(int iSeg, int iCmp) const {
    detail::CheckIndex("LaySegCompoundVal", "segment", iSeg, 1, num_seg_);
    detail::CheckIndex("LaySegCompoundVal", "compound", iCmp, 1, num_cmp_);
    return (static_cast<std::size_t>(iCmp - 1) * detail::Extent(num_seg_) +
            static_cast<std::size_t>(iSeg - 1)) *
           detail::Extent(num_lay_);
  }
  std::size_t Index(int iLay, int iSeg, int iCmp) const {
    detail::CheckIndex("LaySegCompoundVal", "layer", iLay, 1, num_lay_);
    return Column(iSeg, iCmp) + static_cast<std::size_t>(iLay - 1);
  }
  int num_lay_ = 0;
  int num_seg_ = 0;
  int num_cmp_ = 0;
};

// The container operations under their model names, for code that reads as
// the model's own routines do.
inline void InitScalarVal(ScalarVal& c) { c.Init(); }
inline double GetScalarVal(ScalarVal& c) { return c.Get(); }
inline void SetScalarVal(ScalarVal& c, double v) { c.Set(v); }

inline void AllocSegVal(SegVal& c) { c.Alloc(); }
inline void FreeSegVal(SegVal& c) { c.Free(); }
inline double GetSegVal(SegVal& c, int iSeg) { return c.Get(iSeg); }
inline void SetSegVal(SegVal& c, int iSeg, double v) { c.Set(iSeg, v); }

inline void AllocLayVal(LayVal& c) { c.Alloc(); }
inline void FreeLayVal(LayVal& c) { c.Free(); }
inline double GetLayVal(LayVal& c, int iLay) { return c.Get(iLay); }
inline void SetLayVal(LayVal& c, int iLay, double v) { c.Set(iLay, v); }

inline void AllocCompoundVal(CompoundVal& c) { c.Alloc(); }
inline void FreeCompoundVal(CompoundVal& c) { c.Free(); }
inline double GetCompoundVal(CompoundVal& c, int iCmp) { return c.Get(iCmp); }
inline void SetCompoundVal(CompoundVal& c, int iCmp, double v) { c.Set(iCmp, v); }

inline void AllocSegCompoundVal(SegCompoundVal& c) { c.Alloc(); }
inline void FreeSegCompoundVal(SegCompoundVal& c) { c.Free(); }
inline double GetSegCompoundVal(SegCompoundVal& c, int iSeg, int iCmp) { return c.Get(iSeg, iCmp); }
inline void SetSegCompoundVal(SegCompoundVal& c, int iSeg, int iCmp, double v) {
  c.Set(iSeg, iCmp, v);
}

inline void AllocLayCompoundVal(LayCompoundVal& c) { c.Alloc(); }
inline void FreeLayCompoundVal(LayCompoundVal& c) { c.Free(); }
inline double GetLayCompoundVal(LayCompoundVal& c, int iLay, int iCmp) { return c.Get(iLay, iCmp); }
inline void SetLayCompoundVal(LayCompoundVal& c, int iLay, int iCmp, double v) {
  c.Set(iLay, iCmp, v);
}

inline void AllocLaySegCompoundVal(LaySegCompoundVal& c) { c.Alloc(); }
inline void FreeLaySegCompoundVal(LaySegCompoundVal& c) { c.Free(); }
inline double GetLaySegCompoundVal(LaySegCompoundVal& c, int iLay, int iSeg, int iCmp) {
  return c.Get(iLay, iSeg, iCmp);
}
inline void SetLaySegCompoundVal(LaySegCompoundVal& c, int iLay, int iSeg, int iCmp, double v) {
  c.Set(iLay, iSeg, iCmp, v);
}

// Reads an input value into a scalar container: initialises it, writes a line
// of 80 "-" to the log and reads record `name` with RdFloat, checking the
// unit word (when given) and the limits (when given). Returns the value.
double RdScalarVal(ScalarVal& c, mu::KeywordFile& input, std::string_view name,
                   std::string_view unit = {}, std::optional<double> min = std::nullopt,
                   std::optional<double> max = std::nullopt);

}  // namespace fate
