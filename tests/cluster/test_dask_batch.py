"""The Dask example on a cluster of separate processes on 127.0.0.1: a scheduler and two workers
started here on free ports, which stop with the test however it ends. Every output equals
detint-cli's, byte for byte, and a picture that fails fails alone."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

import pytest

CLI = os.environ["DETINT_CLI"]
SOURCE = os.environ["DETINT_SOURCE_DIR"]
EXAMPLE = os.path.join(SOURCE, "examples", "dask_batch.py")
BOUND = 120  # seconds any one step may take before the test gives up


def start(args, log):
    # A session of its own, so that the whole process group (a worker's nanny and its worker)
    # is stopped at the end.
    return subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


@pytest.fixture
def cluster(tmp_path):
    """The scheduler's address, once two single-threaded workers have joined it."""
    scheduler_file = tmp_path / "scheduler.json"
    log = open(tmp_path / "cluster.log", "w")
    processes = []
    try:
        # Port 0: the scheduler takes a free port and writes its address to the file.
        processes.append(start([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                "--port", "0", "--no-dashboard", "--scheduler-file", str(scheduler_file)], log))
        deadline = time.monotonic() + BOUND
        while not scheduler_file.exists() or not scheduler_file.read_text().strip():
            assert processes[0].poll() is None, "the scheduler stopped: " + (tmp_path / "cluster.log").read_text()
            assert time.monotonic() < deadline, "the scheduler did not start"
            time.sleep(0.1)
        address = json.loads(scheduler_file.read_text())["address"]
        for _ in range(2):
            processes.append(start([sys.executable, "-m", "distributed.cli.dask_worker", address, "--host", "127.0.0.1",
                                    "--nthreads", "1", "--no-dashboard", "--death-timeout", str(BOUND)], log))
        from dask.distributed import Client
        with Client(address, timeout=BOUND) as client:
            client.wait_for_workers(2, timeout=BOUND)
        yield address
    finally:
        for p in reversed(processes):
            stop(p)
        log.close()


def pictures(folder):
    """Twenty small pictures of every format the example meets, one of them not a picture."""
    folder.mkdir()
    bmps = os.path.join(SOURCE, "tests", "data", "bmpsuite", "g")
    seeds = os.path.join(SOURCE, "tests", "formats", "read_seeds")
    for name in ["rgb24.bmp", "rgb32.bmp", "rgb16.bmp", "pal8.bmp", "pal4.bmp", "pal1.bmp", "pal8rle.bmp",
                 "rgb24pal.bmp", "pal8topdown.bmp", "pal8w126.bmp"]:
        shutil.copy(os.path.join(bmps, name), folder / name)
    for name in ["rgb8.png", "rgb16.png", "rgba8.png", "grey8.png", "rgb8.jpg", "grey8.jpg", "rgb16.tif",
                 "lzw-alpha.tif", "lossless.webp"]:
        shutil.copy(os.path.join(seeds, name), folder / name)
    (folder / "not-a-picture.png").write_bytes(b"this is text")
    return sorted(os.listdir(folder))


def test_the_cluster_writes_what_detint_cli_writes(tmp_path, cluster):
    names = pictures(tmp_path / "in")
    assert len(names) == 20
    preset = tmp_path / "cast.preset"
    (tmp_path / "cli").mkdir()
    subprocess.run([CLI, "additive", "--quiet", str(tmp_path / "in" / "rgb24.bmp"), str(tmp_path / "ref.bmp"),
                    "--save-preset", str(preset)], check=True, timeout=BOUND)
    subprocess.run([CLI, "additive", "--quiet", "--preset", str(preset), "--out-dir", str(tmp_path / "cli")]
                   + [str(tmp_path / "in" / n) for n in names], timeout=BOUND)

    env = dict(os.environ)
    run = subprocess.run([sys.executable, EXAMPLE, "--scheduler", cluster, str(tmp_path / "in"),
                          str(tmp_path / "dask"), "--preset", str(preset)],
                         capture_output=True, text=True, timeout=BOUND, env=env)
    assert run.returncode == 1, run.stderr  # the one file that is not a picture
    results = [json.loads(line) for line in run.stdout.splitlines()]
    assert [os.path.basename(r["input"]) for r in results] == names

    for r in results:
        name = os.path.basename(r["input"])
        if name == "not-a-picture.png":
            assert "error" in r and not (tmp_path / "dask" / name).exists()
            assert not (tmp_path / "cli" / name).exists()
            continue
        assert "error" not in r, r
        assert (tmp_path / "dask" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name
        assert r["record"]["input"] == r["input"]


def test_each_picture_its_own_points(tmp_path, cluster):
    folder = tmp_path / "in"
    folder.mkdir()
    for name in ["rgb8.png", "rgb16.png", "rgb8.jpg"]:
        shutil.copy(os.path.join(SOURCE, "tests", "formats", "read_seeds", name), folder / name)
    (tmp_path / "cli").mkdir()
    subprocess.run([CLI, "multiplicative", "--quiet", "--out-dir", str(tmp_path / "cli")]
                   + [str(folder / n) for n in sorted(os.listdir(folder))], check=True, timeout=BOUND)
    run = subprocess.run([sys.executable, EXAMPLE, "--scheduler", cluster, str(folder), str(tmp_path / "dask"),
                          "--removal", "multiplicative"], capture_output=True, text=True, timeout=BOUND)
    assert run.returncode == 0, run.stderr
    assert run.stderr == ""  # no warning of the client's start, such as one of mismatched versions
    for name in os.listdir(folder):
        assert (tmp_path / "dask" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name


@pytest.mark.parametrize("flagged", ["own", "skip"])
def test_a_roll_on_the_cluster_is_detint_clis_roll(tmp_path, cluster, flagged):
    names = pictures(tmp_path / "in")
    inputs = [str(tmp_path / "in" / n) for n in names]
    (tmp_path / "cli").mkdir()
    cli = subprocess.run([CLI, "additive", "--roll", "--roll-flagged", flagged, "--json", "--out-dir",
                          str(tmp_path / "cli")] + inputs, capture_output=True, text=True, timeout=BOUND)
    cli_lines = [json.loads(line) for line in cli.stdout.splitlines()]
    cli_records, cli_summary = cli_lines[:-1], cli_lines[-1]
    assert any(r.get("roll", {}).get("flagged") for r in cli_records), "a roll with flagged pictures"

    run = subprocess.run([sys.executable, EXAMPLE, "--scheduler", cluster, str(tmp_path / "in"),
                          str(tmp_path / "dask"), "--roll", "--roll-flagged", flagged],
                         capture_output=True, text=True, timeout=BOUND)
    assert run.returncode == 1, run.stderr  # the one file that is not a picture
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    results, summary = lines[:-1], lines[-1]
    assert summary == cli_summary
    assert [r["input"] for r in results] == inputs
    for want, got in zip(cli_records, results):
        name = os.path.basename(want["input"])
        if not want["ok"]:
            assert got["error"] == "%s: %s" % (want["input"], want["error"])
            assert not (tmp_path / "dask" / name).exists()
            continue
        assert got["record"] == want | {"output": str(tmp_path / "dask" / name)}, name
        if want["written"]:
            assert (tmp_path / "dask" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name
        else:
            assert not (tmp_path / "dask" / name).exists(), name


def load_example():
    """The example as a module, imported from its own folder."""
    import importlib

    sys.path.insert(0, os.path.dirname(os.path.abspath(EXAMPLE)))
    try:
        return importlib.import_module("dask_batch")
    finally:
        sys.path.pop(0)


class Recorder:
    """A client that runs nothing: it notes the order in which a map hands out its tasks, and each
    task's result is the name of its input."""

    def __init__(self):
        self.handed_out = []

    def map(self, function, tasks, pure=True, **kwargs):
        assert not pure, "a task writes a file"
        self.handed_out.append([os.path.basename(t[0]) for t in tasks])
        return [os.path.basename(t[0]) for t in tasks]

    def gather(self, futures):
        return futures


def test_the_largest_pictures_go_first_and_results_keep_the_order_of_the_names(tmp_path):
    example = load_example()
    folder = tmp_path / "in"
    folder.mkdir()
    # Sizes unlike the names' order, with a tie that keeps the names' order.
    for name, size in [("a.jpg", 10), ("b.jpg", 3000), ("c.png", 500), ("d.bmp", 3000), ("e.tif", 90000)]:
        (folder / name).write_bytes(b"x" * size)
    client = Recorder()
    assert example.correct_folder(client, folder, tmp_path / "out") == ["a.jpg", "b.jpg", "c.png", "d.bmp", "e.tif"]
    assert client.handed_out == [["e.tif", "b.jpg", "d.bmp", "c.png", "a.jpg"]]
