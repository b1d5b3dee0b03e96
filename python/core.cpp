// detint._core: the library's calls on NumPy arrays, taken as they lie (no copy), the work done
// with the GIL released. The package detint (detint/__init__.py) is what users import.
#include <detint/detint.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;
namespace lib = detint::lib;

namespace {

// The match is exact: "additive" gives Additive, and every other string gives Multiplicative with
// no error raised here.
lib::Removal KindOf(const std::string& kind) {
  return kind == "additive" ? lib::Removal::Additive : lib::Removal::Multiplicative;
}

// The array as the library reads it, or TypeError: a NumPy array of shape (H, W, 3) or (H, W, 4),
// uint8 or uint16 in the machine's byte order, C-contiguous, with at least one pixel.
lib::ImageView ViewOf(const py::handle& object, const char* name, bool writes) {
  // The test does not convert, so a list or a tuple of numbers is refused rather than copied into
  // a new array.
  if (!py::isinstance<py::array>(object))
    throw py::type_error(std::string(name) + " must be a NumPy array, not " +
                         std::string(py::str(py::type::handle_of(object).attr("__name__"))));
  // Borrowing takes a reference to the caller's own array, so the pointer taken from it below is
  // to the caller's memory.
  const auto a = py::reinterpret_borrow<py::array>(object);
  const py::dtype dtype = a.dtype();
  const bool u8 = dtype.kind() == 'u' && dtype.itemsize() == 1;
  // Byte order matters only for two-byte samples: a ">u2" array on a little-endian machine is
  // refused, since its samples would be read with their bytes swapped.
  const bool u16 = dtype.kind() == 'u' && dtype.itemsize() == 2 && dtype.attr("isnative").cast<bool>();
  if (!u8 && !u16)
    throw py::type_error(std::string(name) + " must hold uint8 or uint16 samples in the machine's byte order, not " +
                         std::string(py::str(py::handle(dtype))));
  // The number of dimensions is tested first, because shape(2) raises an error of its own on an
  // array of fewer than three.
  if (a.ndim() != 3 || (a.shape(2) != 3 && a.shape(2) != 4))
    throw py::type_error(std::string(name) + " must have the shape (height, width, 3) or (height, width, 4), not " +
                         std::string(py::str(py::tuple(object.attr("shape")))));
  // The size is the product of the shape, and the channels are 3 or 4 by now, so zero means that
  // the height or the width is zero.
  if (a.size() == 0) throw py::type_error(std::string(name) + " holds no pixels");
  // Tested ahead of contiguity so that a reversed view such as a[::-1] gets the message that names
  // it.
  for (py::ssize_t d = 0; d < a.ndim(); ++d) {
    if (a.strides(d) < 0)
      throw py::type_error(std::string(name) +
                           " has negative strides (a reversed view): make it with numpy.ascontiguousarray");
  }
  // The view carries a pointer and sizes but no strides, so the samples have to lie back to back.
  // A cropped a[:, 10:20] of a wider picture is refused here.
  if (!(a.flags() & py::array::c_style))
    throw py::type_error(std::string(name) + " must be C-contiguous: make it with numpy.ascontiguousarray");
  if (writes && !a.writeable()) throw py::type_error(std::string(name) + " is read-only");
  // NumPy's shape is height first: (480, 640, 3) of uint8 becomes width 640, height 480, 3
  // channels, 8 bits. The cast drops const because one view type serves reading and writing;
  // writes is what asks for a writeable array. The view does not own the samples, so the array
  // must outlive it.
  return lib::ImageView{const_cast<void*>(a.data()), static_cast<std::size_t>(a.shape(1)),
                        static_cast<std::size_t>(a.shape(0)), static_cast<int>(a.shape(2)), u8 ? 8 : 16};
}

// Reads the light from a name or from a ("gamma", gammas, maxima) tuple. An unknown name raises
// lib::Error, which Python sees as a ValueError, while an object of the wrong form raises
// TypeError.
lib::Light LightOf(const py::handle& light) {
  if (py::isinstance<py::str>(light)) {
    const std::string name = light.cast<std::string>();
    if (name == "srgb") return lib::Light::Srgb();
    if (name == "auto") return lib::Light::Auto();
    throw lib::Error("the light is \"srgb\", \"auto\" or (\"gamma\", gammas, maxima), not \"" + name + "\"");
  }
  // The order of the tests matters: the length is known before item 0 is taken, and item 0 is
  // known to be a string before it is cast to one. A list in place of the outer tuple falls
  // through to the error at the end.
  if (py::isinstance<py::tuple>(light) && py::len(light) == 3 && py::isinstance<py::str>(light[py::int_(0)]) &&
      light[py::int_(0)].cast<std::string>() == "gamma") {
    const auto triple = [](const py::handle& t, const char* what) {
      // Both ways to fail meet at the throw below: a failed cast is swallowed here, and a sequence
      // of another length drops out of the try block.
      try {
        const auto v = t.cast<std::vector<double>>();
        if (v.size() == 3) return std::array<double, 3>{v[0], v[1], v[2]};
      } catch (const py::cast_error&) {
      }
      throw py::type_error(std::string("the gamma light's ") + what + " are three numbers, red, green and blue");
    };
    return lib::Light::Gamma(triple(light[py::int_(1)], "gammas"), triple(light[py::int_(2)], "maxima"));
  }
  throw py::type_error("the light is \"srgb\", \"auto\" or (\"gamma\", gammas, maxima)");
}

// The inverse of LightOf, which pickling relies on: the tuple has the layout LightOf reads, and
// Name() has to give a word it accepts, or an Estimate could not be unpickled.
py::object LightObject(const lib::Light& light) {
  if (light.kind != lib::Light::Kind::Gamma) return py::str(light.Name());
  return py::make_tuple("gamma", py::make_tuple(light.gammas[0], light.gammas[1], light.gammas[2]),
                        py::make_tuple(light.maxima[0], light.maxima[1], light.maxima[2]));
}

py::tuple Triple(const std::array<int, 3>& t) { return py::make_tuple(t[0], t[1], t[2]); }

// Takes a Python sequence of three integers. A float among them fails the cast, as pybind11 does
// not turn floats into integers, and ends in the same TypeError as a wrong length.
std::array<int, 3> Levels(const py::handle& t, const char* what) {
  std::vector<int> v;
  try {
    v = t.cast<std::vector<int>>();
  } catch (const py::cast_error&) {
    throw py::type_error(std::string(what) + " is three integers, red, green and blue");
  }
  if (v.size() != 3) throw py::type_error(std::string(what) + " is three integers, red, green and blue");
  return {v[0], v[1], v[2]};
}

int BitsOf(int bits) {
  if (bits != 8 && bits != 16) throw lib::Error("the points' scale is 8 or 16 bits, not " + std::to_string(bits));
  return bits;
}

// The depth as Points holds it: 0 for points on the picture's own scale (none, or bits, given).
int DepthOf(int bits, const py::handle& depth) {
  // With bits 16, a depth of None or 16 gives 0 and a depth of 8 gives 8. With bits 8, a depth of
  // 16 is an error, as the points would be coarser than the picture's levels.
  if (depth.is_none()) return 0;
  const int d = depth.cast<int>();
  // An explicit depth equal to bits is stored as 0, so that points made with and without it hold
  // the same value.
  if (d == bits) return 0;
  if (d == 8 && bits == 16) return d;
  throw lib::Error("points on the scale of " + std::to_string(bits) + " bits are not for pictures of " +
                   std::to_string(d) + " bits");
}

std::optional<lib::Area> AreaOf(const py::handle& t, const char* what) {
  // None means that there is no area, which is kept apart from a malformed one: that raises
  // TypeError below.
  if (t.is_none()) return std::nullopt;
  // Signed numbers let a negative value through the cast, so that the test below can refuse it
  // before the conversion to std::size_t would wrap it.
  std::vector<long long> v;
  try {
    v = t.cast<std::vector<long long>>();
  } catch (const py::cast_error&) {
  }
  // A failed cast leaves v empty, so the size test catches it too, and being first it guards the
  // indexing after it. Zeros pass, for the width and height as well.
  if (v.size() != 4 || v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0)
    throw py::type_error(std::string(what) + " is None or four integers from 0: x, y, width, height");
  return lib::Area{static_cast<std::size_t>(v[0]), static_cast<std::size_t>(v[1]), static_cast<std::size_t>(v[2]),
                   static_cast<std::size_t>(v[3])};
}

// The inverse of AreaOf: its result, None or four integers, can be passed back as white_area or
// black_area.
py::object AreaObject(const std::optional<lib::Area>& a) {
  if (!a) return py::none();
  return py::make_tuple(a->x, a->y, a->width, a->height);
}

// Serves both as the constructor of Points and as the way back from a pickle, so both go through
// the same checks.
lib::Points PointsOf(const py::handle& white, const py::handle& black, int bits, const py::handle& depth,
                     const py::handle& whiteArea, const py::handle& blackArea) {
  // Braced initialisers are evaluated from left to right, so a bad white point is reported before
  // a bad black one. BitsOf also runs before DepthOf, which can therefore count on bits being 8 or
  // 16.
  lib::Points p{Levels(white, "the white point"), Levels(black, "the black point"), BitsOf(bits)};
  p.depth = DepthOf(bits, depth);
  p.whiteArea = AreaOf(whiteArea, "white_area");
  p.blackArea = AreaOf(blackArea, "black_area");
  return p;
}

// What a repr shows beyond the points themselves: the depth where the points are finer than the
// picture's scale, and the areas robust detection found them in.
std::string Extras(const lib::Points& p) {
  // Each part is written as a keyword argument of the constructor, for example ", depth=8,
  // white_area=(10, 20, 64, 64)". Points on the picture's own scale with no areas add nothing.
  std::string text;
  if (p.depth != 0) text += ", depth=" + std::to_string(p.depth);
  if (p.whiteArea) text += ", white_area=" + std::string(py::repr(AreaObject(p.whiteArea)));
  if (p.blackArea) text += ", black_area=" + std::string(py::repr(AreaObject(p.blackArea)));
  return text;
}

}  // namespace

// The calls below share one pattern: Python objects are read while the GIL is held, the library
// works on plain C++ values with it released, and Python results are built once it is held again.
// New code that touches a py:: object belongs outside the released part.
PYBIND11_MODULE(_core, m) {
  m.doc() = "detint's library on NumPy arrays; import detint, which documents every call.";
  // A lib::Error that leaves a bound call becomes this Python class, so callers can catch it as a
  // ValueError too. When one is thrown with the GIL released, unwinding takes the GIL back before
  // the translation runs.
  py::register_exception<lib::Error>(m, "Error", PyExc_ValueError);
  m.attr("__version__") = DETINT_VERSION_STRING;

  py::class_<lib::Points>(m, "Points", R"(A picture's white and black points, red, green and blue, on a scale of bits.

depth is the bits of the pictures the points are for: bits, or 8 for the 16-bit samples robust
detection gives on an 8-bit picture (its means, finer than a level). white_area and black_area
are where robust detection found the points, (x, y, width, height) in the picture's pixels, and
None for other points. Points are equal when all of these are.)")
      .def(py::init(&PointsOf), py::arg("white"), py::arg("black"), py::arg("bits") = 8, py::kw_only(),
           py::arg("depth") = py::none(), py::arg("white_area") = py::none(), py::arg("black_area") = py::none())
      .def_property_readonly("white", [](const lib::Points& p) { return Triple(p.white); })
      .def_property_readonly("black", [](const lib::Points& p) { return Triple(p.black); })
      .def_readonly("bits", &lib::Points::bits)
      .def_property_readonly("depth", &lib::Points::PictureBits)
      .def_property_readonly("white_area", [](const lib::Points& p) { return AreaObject(p.whiteArea); })
      .def_property_readonly("black_area", [](const lib::Points& p) { return AreaObject(p.blackArea); })
      .def("__iter__", [](const lib::Points& p) { return py::iter(py::make_tuple(Triple(p.white), Triple(p.black))); })
      .def("__eq__", [](const lib::Points& a, const lib::Points& b) { return a == b; })
      // Pickled as its values, for results sent between processes (multiprocessing, Dask); the
      // state of three values (white, black, bits) is that of points on the picture's own scale.
      .def(py::pickle(
          [](const lib::Points& p) {
            // The state holds PictureBits() rather than the raw depth, and DepthOf undoes this on
            // loading: 16-bit points for 8-bit pictures carry 16 and 8 and get depth 8 back, while
            // points with 8 and 8 get 0.
            return py::make_tuple(Triple(p.white), Triple(p.black), p.bits, p.PictureBits(), AreaObject(p.whiteArea),
                                  AreaObject(p.blackArea));
          },
          [](const py::tuple& t) {
            if (py::len(t) == 3) return PointsOf(t[0], t[1], t[2].cast<int>(), py::none(), py::none(), py::none());
            // The length is settled before items 3 to 5 are read; a state of any length but three
            // or six is refused.
            if (py::len(t) != 6) throw py::type_error("not the state of Points");
            return PointsOf(t[0], t[1], t[2].cast<int>(), t[3], t[4], t[5]);
          }))
      .def("__repr__", [](const lib::Points& p) {
        // Without an area or a depth the text reads like "Points(white=(250, 240, 230), black=(5,
        // 6, 7), bits=8)", a call that the constructor accepts.
        return "Points(white=" + std::string(py::repr(Triple(p.white))) +
               ", black=" + std::string(py::repr(Triple(p.black))) + ", bits=" + std::to_string(p.bits) + Extras(p) +
               ")";
      });

  // No constructor is bound, so calling Estimate(...) from Python fails; objects come from the
  // estimate call or from a pickle.
  py::class_<lib::Estimate>(m, "Estimate",
                            "An estimated overlay or filter, made by estimate_additive or estimate_multiplicative.")
      .def_property_readonly(
          "kind",
          [](const lib::Estimate& e) { return e.Kind() == lib::Removal::Additive ? "additive" : "multiplicative"; })
      .def_property_readonly("transparency", &lib::Estimate::Transparency)
      .def_property_readonly("colour", [](const lib::Estimate& e) { return Triple(e.Colour()); })
      .def_property_readonly("points", &lib::Estimate::Points)
      .def_property_readonly("light", [](const lib::Estimate& e) { return LightObject(e.Light()); })
      // Pickled as what it was estimated from, and estimated again when unpickled: the same figures.
      .def(py::pickle(
          [](const lib::Estimate& e) {
            // The points go in as a Points object, which is pickled by its own state, so a change
            // to that state also affects stored estimates.
            return py::make_tuple(e.Kind() == lib::Removal::Additive ? "additive" : "multiplicative", e.Points(),
                                  LightObject(e.Light()));
          },
          [](const py::tuple& t) {
            if (py::len(t) != 3) throw py::type_error("not the state of an Estimate");
            const lib::Removal kind =
                t[0].cast<std::string>() == "additive" ? lib::Removal::Additive : lib::Removal::Multiplicative;
            return lib::EstimateRemoval(kind, t[1].cast<lib::Points>(), LightOf(t[2]));
          }))
      .def("__repr__", [](const lib::Estimate& e) {
        const bool additive = e.Kind() == lib::Removal::Additive;
        std::string text = std::string("Estimate(") + (additive ? "'additive'" : "'multiplicative'") +
                           ", transparency=" + std::to_string(e.Transparency()) +
                           ", colour=" + std::string(py::repr(Triple(e.Colour()))) +
                           ", white=" + std::string(py::repr(Triple(e.Points().white)));
        // The black point appears for the additive kind alone; for the other kind it can still be
        // read through the points property.
        if (additive) text += ", black=" + std::string(py::repr(Triple(e.Points().black)));
        text += ", bits=" + std::to_string(e.Points().bits);
        if (e.Points().depth != 0) text += ", depth=" + std::to_string(e.Points().depth);
        return text + ", light=" + std::string(py::repr(LightObject(e.Light()))) + ")";
      });

  m.def(
      "detect",
      [](const py::handle& a, double clip, const std::string& mode) {
        const lib::ImageView view = ViewOf(a, "the picture", false);
        // Any mode other than "robust" runs the extremes detection.
        const lib::Detection detection = mode == "robust" ? lib::Detection::Robust : lib::Detection::Extremes;
        // From here to the return no Python object may be touched. The view's memory stays valid
        // because the caller's arguments hold the array, and the result is turned into a Python
        // object after the lambda has ended, with the GIL held again.
        py::gil_scoped_release free;
        return lib::Detect(view, clip, detection);
      },
      py::arg("a"), py::arg("clip") = 0.0, py::arg("mode") = "extremes");

  m.def(
      "estimate",
      [](const std::string& kind, const lib::Points& points, const py::handle& light) {
        // The light is read before the GIL is released, since LightOf inspects Python objects.
        const lib::Light l = LightOf(light);
        py::gil_scoped_release free;
        return lib::EstimateRemoval(kind == "additive" ? lib::Removal::Additive : lib::Removal::Multiplicative, points,
                                    l);
      },
      py::arg("kind"), py::arg("points"), py::arg("light"));

  m.def(
      "remove",
      [](const py::handle& a, const lib::Estimate& estimate, const py::handle& out) {
        const lib::ImageView from = ViewOf(a, "the picture", false);
        // A caller's out array is returned as the same object, not as a copy.
        py::object result = py::reinterpret_borrow<py::object>(out);
        // The new array takes its type and shape from the source and, with no strides given, is
        // laid out in C order, so it passes the checks of ViewOf that follow.
        if (out.is_none()) {
          const auto source = py::reinterpret_borrow<py::array>(a);
          result =
              py::array(source.dtype(), std::vector<py::ssize_t>{source.shape(0), source.shape(1), source.shape(2)});
        }
        const lib::ImageView to = ViewOf(result, "out", true);
        // Matching dtype alone is not enough: an out of shape (H, W, 3) for a picture of (H, W, 4)
        // is refused, as are equal shapes with uint8 against uint16.
        if (to.width != from.width || to.height != from.height || to.channels != from.channels || to.bits != from.bits)
          throw py::type_error("out must have the picture's shape and dtype");
        {
          py::gil_scoped_release free;
          lib::Remove(estimate, from, to);
        }
        return result;
      },
      py::arg("a"), py::arg("estimate"), py::arg("out") = py::none());

  m.def(
      "read",
      [](const std::string& path) {
        // The picture lives on the heap because the array outlasts this call. The capsule made
        // below takes ownership, and needs the GIL, hence the inner block. If reading throws, the
        // call ends before a capsule exists.
        lib::Picture* picture;
        {
          py::gil_scoped_release free;
          picture = new lib::Picture(lib::ReadPicture(path));
        }
        // The array holds the picture's own samples, freed with it.
        py::capsule owner(picture, [](void* p) { delete static_cast<lib::Picture*>(p); });
        const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(picture->height),
                                             static_cast<py::ssize_t>(picture->width), picture->channels};
        // Passing owner as the base makes pybind11 wrap the samples instead of copying them. The
        // array then holds a reference to the capsule, so the picture is deleted when the last
        // array or view on it goes.
        if (picture->bits == 8) return py::array(py::dtype::of<std::uint8_t>(), shape, picture->samples8.data(), owner);
        return py::array(py::dtype::of<std::uint16_t>(), shape, picture->samples16.data(), owner);
      },
      py::arg("path"));

  m.def(
      "write",
      [](const std::string& path, const py::handle& a, int quality) {
        const lib::ImageView view = ViewOf(a, "the picture", false);
        py::gil_scoped_release free;
        lib::WritePicture(path, view, quality);
      },
      py::arg("path"), py::arg("a"), py::arg("quality") = 95);

  m.def(
      "correct_file",
      [](const std::string& kind, const std::string& src, const std::string& dst,
         const std::vector<std::pair<std::string, std::optional<std::string>>>& options) {
        // The arguments have already been converted to C++ values, so the whole body can run
        // without the GIL. The options come as a list of pairs, which keeps their order and any
        // repeated name, and a value may be None.
        py::gil_scoped_release free;
        const lib::FileReport report = lib::CorrectFile(
            kind == "additive" ? lib::Removal::Additive : lib::Removal::Multiplicative, src, dst, options);
        return report.json;
      },
      py::arg("kind"), py::arg("src"), py::arg("dst"), py::arg("options"));

  // A roll's three steps; detint/__init__.py wraps them in picklable objects.
  m.def(
      "estimate_file",
      [](const std::string& kind, const std::string& src, const std::string& dst,
         const std::vector<std::pair<std::string, std::optional<std::string>>>& options) {
        // Declared outside the block so that it outlives the GIL release; the dict below is filled
        // from it with the GIL held.
        lib::RollEstimate e;
        {
          py::gil_scoped_release free;
          e = lib::EstimateFile(KindOf(kind), src, dst, options);
        }
        py::dict d;
        d["estimated"] = e.estimated;
        d["transparency"] = e.transparency;
        d["colour"] = py::make_tuple(e.colour[0], e.colour[1], e.colour[2]);
        // The error is None exactly when the estimate succeeded. Both arms are made py::object
        // because the conditional operator needs one common type.
        d["error"] = e.estimated ? py::object(py::none()) : py::object(py::str(e.error));
        d["warnings"] = e.warnings;
        return d;
      },
      py::arg("kind"), py::arg("src"), py::arg("dst"), py::arg("options"));

  m.def(
      "pool_roll",
      [](const std::string& kind, const std::vector<std::optional<std::pair<double, std::array<double, 3>>>>& casts) {
        // A None keeps its place as an empty entry, so own[i] stands for casts[i]: a list of a
        // cast, None and a cast gives three entries, the second empty.
        std::vector<std::optional<lib::RollCast>> own;
        for (const auto& c : casts) {
          if (c)
            own.push_back(lib::RollCast{c->first, c->second});
          else
            own.emplace_back();
        }
        lib::RollPool pool;
        {
          py::gil_scoped_release free;
          pool = lib::PoolRoll(KindOf(kind), own);
        }
        py::dict d;
        // A pooled cast is a pair of transparency and colour, the same form as an entry of casts,
        // and its two halves are what correct_file_in_roll takes as separate arguments.
        d["cast"] =
            pool.cast ? py::object(py::make_tuple(pool.cast->transparency, pool.cast->colour)) : py::object(py::none());
        d["distance"] = pool.distance;
        d["flagged"] = pool.flagged;
        d["spread"] = pool.spread;
        d["figures"] = pool.figures;
        d["warnings"] = pool.warnings;
        return d;
      },
      py::arg("kind"), py::arg("casts"));

  m.def(
      "correct_file_in_roll",
      [](const std::string& kind, const std::string& src, const std::string& dst,
         const std::vector<std::pair<std::string, std::optional<std::string>>>& options, double transparency,
         const std::array<double, 3>& colour, double distance, bool flagged, const std::string& flaggedGet) {
        // The initialisers follow the order of the fields of RollPlace. The words "own" and "skip"
        // pick those choices, and any other string means Pool.
        const lib::RollPlace place{lib::RollCast{transparency, colour}, distance, flagged,
                                   flaggedGet == "own"    ? lib::RollFlagged::Own
                                   : flaggedGet == "skip" ? lib::RollFlagged::Skip
                                                          : lib::RollFlagged::Pool};
        lib::RollFileReport r;
        {
          py::gil_scoped_release free;
          r = lib::CorrectFileInRoll(KindOf(kind), src, dst, options, place);
        }
        py::dict d;
        d["json"] = r.json;
        d["written"] = r.written;
        // The pool's figures are read only when the report says that it has them; otherwise the
        // key is still present, with None, so callers can look it up without testing for it.
        if (r.poolInLight) {
          py::dict p;
          p["white"] = r.poolWhite;
          p["black"] = r.poolBlack;
          p["transparency"] = r.poolTransparency;
          p["colour"] = r.poolColour;
          d["pool_in_light"] = p;
        } else {
          d["pool_in_light"] = py::none();
        }
        d["model"] = r.model;
        d["depth"] = r.depth;
        return d;
      },
      py::arg("kind"), py::arg("src"), py::arg("dst"), py::arg("options"), py::arg("transparency"), py::arg("colour"),
      py::arg("distance"), py::arg("flagged"), py::arg("flagged_get"));
}
