// Removes a tinted overlay from a picture file with detint's library: reads it, detects its white
// and black points, estimates the overlay under the sRGB curve, removes it in place, writes it.
// Usage: remove_overlay IN OUT
#include <detint/detint.h>

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: remove_overlay IN OUT\n";
    return 2;
  }
  try {
    detint::lib::Picture picture = detint::lib::ReadPicture(argv[1]);
    const detint::lib::ImageView pixels = picture.View();
    const detint::lib::Points points = detint::lib::Detect(pixels);
    const detint::lib::Estimate overlay = detint::lib::EstimateAdditive(points, detint::lib::Light::Srgb());
    detint::lib::Remove(overlay, pixels, pixels);
    detint::lib::WritePicture(argv[2], pixels);
    const auto colour = overlay.Colour();
    std::cout << "transparency " << overlay.Transparency() << " %, colour " << colour[0] << ' ' << colour[1] << ' '
              << colour[2] << '\n';
  } catch (const std::exception& e) {
    std::cerr << argv[1] << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}
