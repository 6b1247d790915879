#!/usr/bin/python3
"""A Modbus server of Debian's python3-pymodbus, for tests of our client: one
unit's holding registers over TCP, framed as Modbus TCP or as RTU frames.

    modbus_server.py --framer socket|rtu --unit N --block START WORD... [--block ...]

Listens on a free loopback port and prints "listening PORT" once it takes
connections. Registers START.. hold the WORDs (decimal or 0x-hex); all others
up to 0x3FF read as 0, reads beyond them get exception 2, other units 0x0B.
"""
import argparse
import asyncio
import sys

try:
    from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                    ModbusSlaveContext)
    from pymodbus.framer.rtu_framer import ModbusRtuFramer
    from pymodbus.framer.socket_framer import ModbusSocketFramer
    from pymodbus.server.async_io import ModbusTcpServer
except ImportError as error:
    sys.exit(f"modbus_server.py: {error}: python3-pymodbus is missing (scripts/deps installs it)")

REGISTERS = 0x400


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--framer", choices=["socket", "rtu"], required=True)
    parser.add_argument("--unit", type=int, required=True)
    parser.add_argument("--block", nargs="+", action="append", default=[],
                        metavar="START WORD")
    args = parser.parse_args()

    # zero_mode: register N is N on the wire; by default pymodbus shifts by one.
    store = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, [0] * REGISTERS), zero_mode=True)
    for block in args.block:
        start, *words = (int(item, 0) for item in block)
        store.setValues(3, start, words)
    context = ModbusServerContext(slaves={args.unit: store}, single=False)
    framer = ModbusSocketFramer if args.framer == "socket" else ModbusRtuFramer
    asyncio.run(serve(context, framer))


async def serve(context, framer):
    server = ModbusTcpServer(context, framer, address=("127.0.0.1", 0), defer_start=True)
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    port = server.server.sockets[0].getsockname()[1]
    print(f"listening {port}", flush=True)
    await task


if __name__ == "__main__":
    main()
