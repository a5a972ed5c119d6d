// C ABI: in progress
