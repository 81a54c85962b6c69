"""pluginval at strictness 10, its editor tests on, on the built VST3 and on the LV2 by its URI:
one order of its tests per run, the default one or a random one from a fixed seed. Every run must
end in SUCCESS. The LV2 is found through a private HOME whose .lv2 holds exactly the build under
test, so no installed copy can stand in for it.

    pluginval_test.py vst3|lv2 default|SEED
"""
import os
import subprocess
import sys

from desktop_session import Desktop

PLUGINVAL = os.environ.get("QUILLON_PLUGINVAL", "")
SKIPPED = 77          # ctest's SKIP_RETURN_CODE for these checks
RUN_TIMEOUT = 600     # a run takes well under a minute; a hang ends here


def main(plugin_format, order):
    if not os.access(PLUGINVAL, os.X_OK):
        print("SKIPPED: pluginval is not at %r (the shared tools folder is missing)" % PLUGINVAL)
        return SKIPPED

    with Desktop(window_manager=False) as desktop:
        if plugin_format == "vst3":
            target = os.environ["QUILLON_VST3_BUNDLE"]
        else:
            lv2_folder = os.path.join(desktop.home, ".lv2")
            os.makedirs(lv2_folder)
            bundle = os.path.join(os.environ["QUILLON_LV2_FOLDER"], "QuillonVX3.lv2")
            os.symlink(bundle, os.path.join(lv2_folder, "QuillonVX3.lv2"))
            target = os.environ["QUILLON_LV2_URI"]

        command = [PLUGINVAL, "--strictness-level", "10"]
        if order != "default":
            command += ["--randomise", "--random-seed", order]
        command += ["--validate", target]

        try:
            result = subprocess.run(command, env=desktop.env, timeout=RUN_TIMEOUT, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True)
        except subprocess.TimeoutExpired as timeout:
            print((timeout.stdout or b"")[-20000:] if isinstance(timeout.stdout, str) else "")
            print("FAILED: pluginval %s, order %s, did not finish in %d s" % (plugin_format, order, RUN_TIMEOUT))
            return 1

    lines = result.stdout.splitlines()
    problems = [line for line in lines if line.startswith("!!!") or "FAILED" in line]
    if result.returncode != 0 or "SUCCESS" not in lines or problems:
        print("\n".join(lines[-200:]))
        print("FAILED: pluginval %s, order %s: exit %d; %s" % (plugin_format, order, result.returncode,
                                                               "; ".join(problems[:10]) or "no SUCCESS"))
        return 1

    print("pluginval %s, order %s: SUCCESS (%d lines of output)" % (plugin_format, order, len(lines)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
