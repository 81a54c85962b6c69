# Everything comes from Debian's packages (scripts/setup-debian.sh installs them).
find_package(JUCE CONFIG REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(PkgConfig REQUIRED)
