#!/usr/bin/python3
# A plain Python poller for bench/fleet_bench to hold the agent against,
# written with Debian's python3-pymodbus and python3-paho-mqtt: each line a
# Modbus TCP gateway polled by a thread of its own, each meter's four blocks
# (26 singles each, high word first) read once a round and published to the
# broker as one JSON object (the agent's keys, QoS 1) on dpm/<meter>/state.
# On SIGTERM it stops after the polls in flight and prints how many it read.
# Usage: python_poller.py BROKER_PORT INTERVAL_S HOST:PORT:FIRST-LAST:PREFIX ...
import json, signal, struct, sys, threading, time
from datetime import datetime, timezone

import paho.mqtt.client as mqtt
from pymodbus.client import ModbusTcpClient

BLOCKS = (0x0100, 0x0160, 0x01C0, 0x0220)
PHASES = ("a", "b", "c", "total")
# The agent's quantities: index into a block's 26 values, payload key.
QUANTITIES = ((0, "voltage"), (1, "current"), (2, "active_power"), (3, "reactive_power"),
              (4, "apparent_power"), (5, "power_factor"), (6, "angle"), (7, "frequency"),
              (17, "thd_voltage"), (18, "thd_current"), (20, "energy"), (21, "energy_import"),
              (22, "energy_export"))

broker_port = int(sys.argv[1])
interval = float(sys.argv[2])
stopping = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stopping.set())

client = mqtt.Client(client_id="python-poller", clean_session=True)
client.connect("127.0.0.1", broker_port, 30)
client.loop_start()

lock = threading.Lock()
polls = [0]


def poll_line(host, port, addresses, prefix):
    modbus = ModbusTcpClient(host, port=port, timeout=1)
    modbus.connect()
    while not stopping.is_set():
        start = time.monotonic()
        for a in addresses:
            if stopping.is_set():
                break
            state = {}
            for b, first in enumerate(BLOCKS):
                r = modbus.read_holding_registers(first, 52, slave=a)
                if r.isError():
                    state = None
                    break
                values = struct.unpack(">26f", struct.pack(">52H", *r.registers))
                for k, key in QUANTITIES:
                    v = values[k]
                    if v == v and abs(v) != float("inf"):
                        state[f"{key}_{PHASES[b]}"] = float(f"{v:.7g}")
            if state is None:
                continue
            state["time"] = datetime.now(timezone.utc).isoformat(timespec="milliseconds")
            client.publish(f"dpm/{prefix}{a}/state", json.dumps(state), qos=1)
            with lock:
                polls[0] += 1
        left = interval - (time.monotonic() - start)
        if left > 0:
            stopping.wait(left)
    modbus.close()


threads = []
for spec in sys.argv[3:]:
    host, port, span, prefix = spec.split(":")
    first, last = (int(x) for x in span.split("-"))
    t = threading.Thread(target=poll_line, args=(host, int(port), range(first, last + 1), prefix))
    t.start()
    threads.append(t)
for t in threads:
    t.join()
client.loop_stop()
print(f"{polls[0]} polls read", flush=True)
